// How a DAW sees each of the filter's pins: the signal, the eight inputs a DAW can both
// set and modulate, the filter type and the two setup choices.
#pragma once

#include "biquad/pins.h"
#include "formats/adapter/daw_pins.h"

namespace biquad {

using adapter::DawRole;

inline constexpr adapter::DawPin kDawPins[kPinCount] = {
    // The filter writes silence while no input streams: the signal always does.
    {DawRole::AudioIn, 0, 0, 0, nullptr, nullptr, false, true},       // Input
    {DawRole::ModulatedInput, 0, 20000, 1000, "Hz", nullptr, false},  // Center Freq
    {DawRole::ModulatedInput, 0, 20, 3, "octaves", nullptr, false},   // Bandwidth
    {DawRole::ModulatedInput, -30, 30, 0, "dB", nullptr, false},      // Gain
    {DawRole::Parameter, 0, kFilterTypeCount - 1, 0, nullptr, nullptr, true},  // Filter Type
    {DawRole::ModulatedInput, -10, 10, 0, nullptr, nullptr, false},   // a0
    {DawRole::ModulatedInput, -10, 10, 0, nullptr, nullptr, false},   // a1
    {DawRole::ModulatedInput, -10, 10, 0, nullptr, nullptr, false},   // a2
    {DawRole::ModulatedInput, -10, 10, 0, nullptr, nullptr, false},   // b1
    {DawRole::ModulatedInput, -10, 10, 0, nullptr, nullptr, false},   // b2
    {DawRole::AudioOut, 0, 0, 0, nullptr, nullptr, false},            //   Output
    {DawRole::Parameter, 0, 1, 0, nullptr, nullptr, true},            // Input Mode
    {DawRole::Parameter, 0, 1, 0, nullptr, nullptr, true},            // Quality
};

static_assert(adapter::tableFits(kPinRows, kDawPins));

}  // namespace biquad
