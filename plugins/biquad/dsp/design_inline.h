// The coefficient design itself, inline so that the per-sample loops of Fast
// Modulation get it without a call. Every expression is evaluated in double and
// rounded to single precision only where a named value is stored (w0, s, c, q, alpha,
// A, beta, the six terms, g, the coefficients): the arithmetic of a 53-bit FPU, the same
// on both targets (SSE2 double, no contraction). Table positions and fractions are
// never stored.
#pragma once

#include <cmath>
#include <cstring>

#include "design.h"

namespace biquad::detail {

constexpr double kSineStepsPerRadian = 100.0;
constexpr double kQuarterPeriodSteps = 3.14159265358979323846 * 0.5 * 100.0;
constexpr double kSinhStepsPerUnit = 10.0;
constexpr float kLargestSinhArgument = 85.0f;
constexpr double kBandwidthFactor = 0.69314718055994530942 * 0.5;  // ln(2) / 2
constexpr float kFrequencyFloorHz = 1e-6f;
constexpr float kBandwidthFloorOctaves = 1e-6f;
constexpr float kBandwidthCeilingOctaves = 20.0f;
// The largest float below π. Only a nonsense sample rate (zero, negative, NaN, tiny)
// puts w0 outside [0, π), where the sine table has no meaning; the design then takes
// the nearer end, so that the filter stays finite and stable.
constexpr float kLargestW0 = 3.14159250f;

// sinh is odd: a negative argument (a sine that interpolates just below zero at the
// very top of the band) reads the table by its magnitude.
inline double sinhLookup(const Tables& t, float q)
{
    const bool negative = q < 0.0f;
    float magnitude = negative ? -q : q;
    if (magnitude > kLargestSinhArgument) magnitude = kLargestSinhArgument;
    const double value = interpolate(t.sinh_table.data(), Tables::kSinhEntries - 1, magnitude * kSinhStepsPerUnit);
    return negative ? -value : value;
}

// A = 10^(gain / 40) at position gain · 10 + 400. Below entry 0 the table continues the
// function (down to -120 dB), and the position is interpolated from the entry below it;
// beyond ±120 dB the gain stops at the end. A NaN gain is taken as 0 dB, so a broken
// control leaves the level alone.
inline float gainFactor(const Tables& t, float gain_db)
{
    if (gain_db != gain_db) return 1.0f;
    const double position = gain_db * 10.0 + Tables::kGainZeroEntry;
    if (!(position > -Tables::kGainBelow)) return t.gain_factor(-Tables::kGainBelow);
    if (!(position < Tables::kGainLast)) return t.gain_factor(Tables::kGainLast);
    auto i = static_cast<int32_t>(position);  // truncates toward zero,
    if (i > position) --i;                     // so a negative position steps down once
    const double f = position - i;
    return static_cast<float>(t.gain_factor(i) + (static_cast<double>(t.gain_factor(i + 1)) - t.gain_factor(i)) * f);
}

inline void design(const Tables& t, const DesignRate& rate, int32_t filter_type, float frequency, float bandwidth,
                   float gain, Coefficients& out)
{
    if (!(frequency > 0.0f)) frequency = kFrequencyFloorHz;
    else if (!(frequency < rate.nyquist_hz)) frequency = rate.nyquist_hz - 1.0f;
    if (!(bandwidth > 0.0f)) bandwidth = kBandwidthFloorOctaves;
    else if (bandwidth > kBandwidthCeilingOctaves) bandwidth = kBandwidthCeilingOctaves;

    float w0 = static_cast<float>(static_cast<double>(frequency) * rate.radians_per_hz);
    if (!(w0 >= 0.0f)) w0 = 0.0f;
    else if (w0 > kLargestW0) w0 = kLargestW0;
    const double sine_position = w0 * kSineStepsPerRadian;
    const float s = static_cast<float>(interpolate(t.sine_table.data(), Tables::kSineStored - 1, sine_position));
    const float c = static_cast<float>(
        interpolate(t.sine_table.data(), Tables::kSineStored - 1, sine_position + kQuarterPeriodSteps));

    float alpha = 0.0f;
    if (s != 0.0f) {
        float q = static_cast<float>(kBandwidthFactor * bandwidth * w0 / s);
        if (q > kLargestSinhArgument) q = kLargestSinhArgument;
        alpha = static_cast<float>(s * sinhLookup(t, q));
    }

    float A = 1.0f;
    if (filter_type == Peak || filter_type == LowShelf || filter_type == HighShelf) A = gainFactor(t, gain);
    if (filter_type < LowPass || filter_type > HighShelf) return;

    // The terms in double, each rounded once when stored.
    const double cd = c, al = alpha, a = A;
    double n0, n1, n2, d0 = 1.0 + al, d1 = -2.0 * cd, d2 = 1.0 - al;
    switch (filter_type) {
    case LowPass:
        n0 = (1.0 - cd) * 0.5;
        n1 = 1.0 - cd;
        n2 = n0;
        break;
    case HighPass:
        n0 = (1.0 + cd) * 0.5;
        n1 = -1.0 - cd;
        n2 = n0;
        break;
    case BandPass:
        n0 = al;
        n1 = 0.0;
        n2 = -al;
        break;
    case Notch:
        n0 = 1.0;
        n1 = -2.0 * cd;
        n2 = 1.0;
        break;
    case Peak:
        n0 = 1.0 + al * a;
        n1 = -2.0 * cd;
        n2 = 1.0 - al * a;
        d0 = 1.0 + al / a;
        d2 = 1.0 - al / a;
        break;
    default: {
        // Shelves, slope 1: β = sqrt(2A)·sin w0 is the cookbook's 2·sqrt(A)·alpha.
        const float beta = static_cast<float>(std::sqrt(2.0 * a) * s);
        if (filter_type == LowShelf) {
            n0 = a * ((a + 1.0) - (a - 1.0) * cd + beta);
            n1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cd);
            n2 = a * ((a + 1.0) - (a - 1.0) * cd - beta);
            d0 = (a + 1.0) + (a - 1.0) * cd + beta;
            d1 = -2.0 * ((a - 1.0) + (a + 1.0) * cd);
            d2 = (a + 1.0) + (a - 1.0) * cd - beta;
        } else {
            n0 = a * ((a + 1.0) + (a - 1.0) * cd + beta);
            n1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cd);
            n2 = a * ((a + 1.0) + (a - 1.0) * cd - beta);
            d0 = (a + 1.0) - (a - 1.0) * cd + beta;
            d1 = 2.0 * ((a - 1.0) - (a + 1.0) * cd);
            d2 = (a + 1.0) - (a - 1.0) * cd - beta;
        }
        break;
    }
    }
    const float N0 = static_cast<float>(n0), N1 = static_cast<float>(n1), N2 = static_cast<float>(n2);
    const float D0 = static_cast<float>(d0), D1 = static_cast<float>(d1), D2 = static_cast<float>(d2);

    float g = static_cast<float>(1.0 / D0);
    if (zeroOrSubnormal(g)) g = 0.0f;
    const double gd = g;
    out.a0 = static_cast<float>(N0 * gd);
    out.a1 = static_cast<float>(N1 * gd);
    out.a2 = static_cast<float>(N2 * gd);
    out.b1 = static_cast<float>(D1 * gd);
    out.b2 = static_cast<float>(D2 * gd);
}

}  // namespace biquad::detail
