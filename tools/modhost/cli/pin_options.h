// Pin settings given on the command line, shared by the commands that drive modules.
#pragma once

#include <string>
#include <vector>

#include "modhost/audio_host.h"
#include "modhost/patch.h"

namespace modhost::cli {

// "NAME=VALUE" settings and "SECONDS:NAME=VALUE" later changes; throws CommandError
// for an unknown pin or a value the pin cannot take.
void applyPinOptions(AudioHost& host, const std::vector<std::string>& settings,
                     const std::vector<std::string>& changes);

// "NAME=VALUE" as the pin's name and the value's text; throws CommandError when there
// is no "=" or no name before it.
PinSetting splitSetting(const std::string& text);

// A source for an audio input: as parseSource, plus "file:PATH".
std::unique_ptr<Source> sourceFromText(const std::string& description, double sample_rate);

// The time of a "SECONDS:NAME=VALUE" change, 0 to 1e7 seconds; `setting` gets the
// NAME=VALUE after the colon. Throws CommandError for anything else.
double changeTime(const std::string& text, std::string& setting);

// The declared number of the named output pin, or of the first audio output.
int chooseOutputPin(const AudioHost& host, const std::string& name);

}  // namespace modhost::cli
