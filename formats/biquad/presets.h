// The filter's factory presets, in the values a DAW shows: the frequency in Hz, the
// bandwidth in octaves and the gain in dB of Hz/Octave/dB mode, which both set (the
// adapter hands a modulated input's port a tenth of its parameter, as the filter reads it).
#pragma once

#include "biquad/dsp/design.h"
#include "biquad/pins.h"
#include "formats/adapter/daw_pins.h"

namespace biquad {
namespace presets {

// A low pass at 800 Hz with a narrow 0.4-octave bandwidth: about 11 dB of resonance at
// the corner, 12 dB an octave above it.
inline constexpr adapter::PresetValue kResonantLowPass[] = {
    {.pin = kPinFilterType, .number = LowPass},
    {.pin = kPinCenterFreq, .number = 800.0f},
    {.pin = kPinBandwidth, .number = 0.4f},
    {.pin = kPinGain, .number = 0.0f},
    {.pin = kPinInputMode, .number = kHzOctaveDb},
    {.pin = kPinQuality, .number = kEconomy},
};

// A 6 dB peak one octave wide at 1 kHz, flat far from it.
inline constexpr adapter::PresetValue kMidPeak[] = {
    {.pin = kPinFilterType, .number = Peak},
    {.pin = kPinCenterFreq, .number = 1000.0f},
    {.pin = kPinBandwidth, .number = 1.0f},
    {.pin = kPinGain, .number = 6.0f},
    {.pin = kPinInputMode, .number = kHzOctaveDb},
    {.pin = kPinQuality, .number = kEconomy},
};

template <int N>
constexpr adapter::DawPreset preset(const char* name, const adapter::PresetValue (&values)[N])
{
    return {.name = name, .values = values, .count = N};
}

}  // namespace presets

// "Default" comes first, every pin at its default as a new instance starts: a JACK
// program loads the first program when it starts, and a DAW's list begins with it.
inline constexpr adapter::DawPreset kPresets[] = {
    {.name = "Default"},
    presets::preset("Resonant Low Pass", presets::kResonantLowPass),
    presets::preset("Mid EQ Peak", presets::kMidPeak),
};

}  // namespace biquad
