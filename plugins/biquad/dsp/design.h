// Coefficient design from hertz, octaves and decibels through the shared tables, and
// the conversions from pin samples to those units. Plain functions over plain data.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>

#include "biquad/dsp/tables.h"

namespace biquad {

// The filter computes y = a0·x + a1·x1 + a2·x2 − b1·y1 − b2·y2. One set per lane of the
// design's lane type (design_lanes.h); the filter itself uses one.
// A set of lanes is written whole by a design before it is read, and is left
// uninitialised: zeroing sixteen lanes' five vectors cost a tenth of a batch's design.
template <typename Sample>
struct CoefficientLanes {
    Sample a0, a1, a2;  // feed-forward
    Sample b1, b2;      // feedback, subtracted
};
// The one set a filter holds starts at zero: a type outside the designed ones leaves it.
template <>
struct CoefficientLanes<float> {
    float a0{}, a1{}, a2{};  // feed-forward
    float b1{}, b2{};        // feedback, subtracted
};
using Coefficients = CoefficientLanes<float>;

// A float whose exponent field is zero: zero or subnormal.
inline bool zeroOrSubnormal(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) == 0;
}

// The values of pin "Filter Type", in the order of its list (pins.h). Patches and DAW
// sessions store the value, so a new type takes the value after the last: every value
// saved before keeps its meaning (7 stays Custom).
enum FilterType : int32_t {
    LowPass = 0,
    HighPass = 1,
    BandPass = 2,
    Notch = 3,
    Peak = 4,
    LowShelf = 5,
    HighShelf = 6,
    Custom = 7  // the coefficients come from the pins
};
inline constexpr FilterType kLastFilterType = Custom;
inline constexpr int32_t kFilterTypeCount = kLastFilterType + 1;

// The design computes every type but Custom; a value outside the list, which a host may
// send, designs nothing.
constexpr bool isDesignedType(int32_t type) { return type >= 0 && type < kFilterTypeCount && type != Custom; }

// The designed types, for whatever goes through each of them.
inline constexpr FilterType kDesignedTypes[] = {LowPass, HighPass, BandPass, Notch, Peak, LowShelf, HighShelf};
static_assert(std::size(kDesignedTypes) == kFilterTypeCount - 1, "every type but Custom is designed");

// The types whose response the gain shapes. Every type is named, so that a new one
// cannot be left out unnoticed (the filter builds with -Werror=switch).
constexpr bool usesGain(FilterType type)
{
    switch (type) {
    case LowPass:
    case HighPass:
    case BandPass:
    case Notch:
    case Custom: return false;
    case Peak:
    case LowShelf:
    case HighShelf: return true;
    }
    return false;
}

// What a design needs of its sample rate.
struct DesignRate {
    float nyquist_hz = 22050.0f;
    float radians_per_hz = 0.0f;
};

// 2π, as π × 2 rounded once to single precision.
extern const float kTwoPi;
DesignRate designRate(float sample_rate);

// The plain design of one set in float through the tables (design_lanes.h over one
// lane); Module::designCoefficientsInForce designs an instance's own set with it.
// Writes the coefficients of the designed types; any other type leaves them untouched.
// Frequency and bandwidth are forced into range first (NaN goes to the floor).
void designFromTables(const Tables& tables, const DesignRate& rate, int32_t filter_type,
                      float frequency_hz, float bandwidth_octaves, float gain_db, Coefficients& out);

// "SE 0 - 10 volts" mode: a sample of 1.0 is 10 volts. Each result is rounded to single
// precision once; the positions and fractions on the way stay in double.
float voltsToHz(const Tables& tables, float sample);  // 1 V/octave, 5 V = 440 Hz
float voltsToOctaves(float sample);                   // 0 V = 20, 10 V = 0
float voltsToDb(const Tables& tables, float sample);  // 5 V = 0 dB, -40 dB floor

// "Hz/Octave/dB" mode: a sample carries one tenth of the value.
inline float streamToUnits(float sample) { return 10.0f * sample; }

}  // namespace biquad
