// The filter's factory presets. Values are what the module reads on its pins: the three
// parameter inputs carry one tenth of their value in Hz, octaves and dB (80 is 800 Hz),
// as in Hz/Octave/dB mode, which both presets set.
#pragma once

#include "daw_pins.h"
#include "dsp/design.h"
#include "pins.h"

namespace biquad {
namespace presets {

// A low pass at 800 Hz with a narrow 0.4-octave bandwidth: about 11 dB of resonance at
// the corner, 12 dB an octave above it.
inline constexpr adapter::PresetValue kResonantLowPass[] = {
    {kPinFilterType, LowPass, nullptr}, {kPinCenterFreq, 80.0f, nullptr}, {kPinBandwidth, 0.04f, nullptr},
    {kPinGain, 0.0f, nullptr},     {kPinInputMode, kHzOctaveDb, nullptr}, {kPinQuality, kEconomy, nullptr},
};

// A 6 dB peak one octave wide at 1 kHz, flat far from it.
inline constexpr adapter::PresetValue kMidPeak[] = {
    {kPinFilterType, Peak, nullptr},    {kPinCenterFreq, 100.0f, nullptr}, {kPinBandwidth, 0.1f, nullptr},
    {kPinGain, 0.6f, nullptr},     {kPinInputMode, kHzOctaveDb, nullptr}, {kPinQuality, kEconomy, nullptr},
};

template <int N>
constexpr adapter::DawPreset preset(const char* name, const adapter::PresetValue (&values)[N])
{
    return {name, values, N};
}

}  // namespace presets

inline constexpr adapter::DawPreset kPresets[] = {
    presets::preset("Resonant Low Pass", presets::kResonantLowPass),
    presets::preset("Mid EQ Peak", presets::kMidPeak),
};

}  // namespace biquad
