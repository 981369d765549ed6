// The filter's factory programs.
#pragma once

#include "daw_pins.h"

namespace biquad {

// Every pin at its default.
inline constexpr adapter::DawPreset kPresets[] = {
    {"Default", nullptr, 0},
};

}  // namespace biquad
