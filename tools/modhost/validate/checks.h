// The validator's checks, one group per file in validate/; registry.cpp joins them in
// the order they run.
#pragma once

#include <vector>

#include "validate/check.h"

namespace modhost::validate {

std::vector<Check> lifecycleChecks();     // lifecycle.cpp
std::vector<Check> pinTableChecks();      // pin_table.cpp
std::vector<Check> timingChecks();        // rates.cpp: sample rates, block sizes, splits
std::vector<Check> eventChecks();         // events.cpp
std::vector<Check> audioInputChecks();    // audio_inputs.cpp
std::vector<Check> sleepChecks();         // sleep.cpp
std::vector<Check> stateChecks();         // state.cpp
std::vector<Check> hostileHostChecks();   // hostile_host.cpp
std::vector<Check> editorChecks();        // editor.cpp
std::vector<Check> paintChecks();         // paint.cpp
std::vector<Check> fileChecks();          // files.cpp: files the editor saves and loads
std::vector<Check> processCostChecks();   // process_cost.cpp

}  // namespace modhost::validate
