// Velmora's factory programs.
#pragma once

#include "daw_pins.h"

namespace velmora {

// Every pin at its default.
inline constexpr adapter::DawPreset kPresets[] = {
    {"Default", nullptr, 0},
};

}  // namespace velmora
