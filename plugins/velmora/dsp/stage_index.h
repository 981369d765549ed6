// How the engine takes a stage index outside its tables.
#pragma once

#include <cstdint>

#include "params_text.h"

namespace velmora {

// The host may put any 16-bit value on the stage pins, and a loaded file's stage words
// reach them as the file holds them; the tables have eight entries. An end stage
// outside 0..7 is taken as the nearest stage, and a sustain stage outside 0..7 as none,
// which is what the editor's "None" item sends.
inline int32_t effectiveEndStage(int16_t end_stage)
{
    return end_stage < 0 ? 0 : (end_stage > kStages - 1 ? kStages - 1 : end_stage);
}

inline int32_t effectiveSustainStage(int16_t sustain_stage)
{
    return (sustain_stage >= 0 && sustain_stage < kStages) ? sustain_stage : kStages;
}

}  // namespace velmora
