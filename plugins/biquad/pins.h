// The filter's one list of thirteen pins, in declared order: every pin takes the slot
// of its own number in this framework generation.
#pragma once

#include "biquad/dsp/design.h"
#include "framework/pin_rows.h"

namespace biquad {

enum BiquadPin : int32_t {
    kPinInput,
    kPinCenterFreq,
    kPinBandwidth,
    kPinGain,
    kPinFilterType,
    kPinA0,
    kPinA1,
    kPinA2,
    kPinB1,
    kPinB2,
    kPinOutput,
    kPinInputMode,
    kPinQuality,
    kPinCount
};

// The items of "Input Mode" and "Quality".
enum InputMode : int32_t { kHzOctaveDb = 0, kVolts = 1 };
enum Quality : int32_t { kEconomy = 0, kFastModulation = 1 };

// The filter writes no flags: they stay zero.
inline constexpr se::PinRow kPinRows[kPinCount] = {
    {"Input", PinInput, PinAudio, 0, "0", nullptr},
    {"Center Freq", PinInput, PinAudio, 0, "1000", "20000,0,20000,0"},
    {"Bandwidth", PinInput, PinAudio, 0, "3", "20,0,20,0"},
    {"Gain", PinInput, PinAudio, 0, "0", "30,-30,30,-30"},
    {"Filter Type", PinInput, PinEnum, 0, "0", "LP,HP,BP,Notch,EQ Peak,Low Shelf,High Shelf,Custom"},
    {"a0", PinInput, PinAudio, 0, "0", nullptr},
    {"a1", PinInput, PinAudio, 0, "0", nullptr},
    {"a2", PinInput, PinAudio, 0, "0", nullptr},
    {"b1", PinInput, PinAudio, 0, "0", nullptr},
    {"b2", PinInput, PinAudio, 0, "0", nullptr},
    {"  Output", PinOutput, PinAudio, 0, "0", nullptr},
    {"Input Mode", PinSetup, PinEnum, 0, "0", "Hz/Octave/dB,SE 0 - 10 volts"},
    {"Quality", PinSetup, PinEnum, 0, "0", "Economy,Fast Modulation"},
};

// One item of "Filter Type" for each FilterType, in its order.
static_assert(se::listItemCount(kPinRows[kPinFilterType].list) == kFilterTypeCount, "one item for each FilterType");

}  // namespace biquad
