// The audio object of a library of either interface: the one place that chooses between
// the two kinds of instance, above both.
#pragma once

#include <memory>
#include <string>

#include "modhost/driven_module.h"
#include "modhost/library.h"

namespace modhost {

// Creates the audio object of the library's interface; null with a message.
std::unique_ptr<DrivenModule> createAudioHost(const PluginLibrary& library, std::string* error);

}  // namespace modhost
