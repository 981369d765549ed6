// How a DAW sees each of the filter's pins: the signal, the eight inputs a DAW can both
// set and modulate, the filter type and the two setup choices.
#pragma once

#include "biquad/pins.h"
#include "formats/adapter/daw_pins.h"

namespace biquad {

using adapter::DawRole;

inline constexpr adapter::DawPin kDawPins[kPinCount] = {
    // Input: the filter writes silence while no input streams, so the signal always does.
    {.role = DawRole::AudioIn, .streams = true},
    // Center Freq, Bandwidth, Gain
    {.role = DawRole::ModulatedInput, .minimum = 0, .maximum = 20000, .default_value = 1000, .unit = "Hz"},
    {.role = DawRole::ModulatedInput, .minimum = 0, .maximum = 20, .default_value = 3, .unit = "octaves"},
    {.role = DawRole::ModulatedInput, .minimum = -30, .maximum = 30, .default_value = 0, .unit = "dB"},
    // Filter Type
    {.role = DawRole::Parameter, .minimum = 0, .maximum = kFilterTypeCount - 1, .default_value = 0, .integer = true},
    // a0, a1, a2, b1, b2
    {.role = DawRole::ModulatedInput, .minimum = -10, .maximum = 10, .default_value = 0},
    {.role = DawRole::ModulatedInput, .minimum = -10, .maximum = 10, .default_value = 0},
    {.role = DawRole::ModulatedInput, .minimum = -10, .maximum = 10, .default_value = 0},
    {.role = DawRole::ModulatedInput, .minimum = -10, .maximum = 10, .default_value = 0},
    {.role = DawRole::ModulatedInput, .minimum = -10, .maximum = 10, .default_value = 0},
    // "  Output"
    {.role = DawRole::AudioOut},
    // Input Mode, Quality
    {.role = DawRole::Parameter, .minimum = 0, .maximum = 1, .default_value = 0, .integer = true},
    {.role = DawRole::Parameter, .minimum = 0, .maximum = 1, .default_value = 0, .integer = true},
};

static_assert(adapter::tableFits(kPinRows, kDawPins));

}  // namespace biquad
