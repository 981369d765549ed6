// The coefficient design itself, inline so that the per-sample loops of Fast
// Modulation get it without a call. Single-precision arithmetic throughout: it is the
// working precision of the SSE unit on both targets, and keeps the chain from a
// parameter sample to its coefficients short.
#pragma once

#include <cmath>
#include <cstring>

#include "design.h"

namespace biquad::detail {

constexpr float kSineStepsPerRadian = 100.0f;
constexpr float kQuarterPeriodSteps = static_cast<float>(3.14159265358979323846 * 0.5 * 100.0);
constexpr float kSinhStepsPerUnit = 10.0f;
constexpr float kLargestSinhArgument = 85.0f;
constexpr float kBandwidthFactor = static_cast<float>(0.69314718055994530942 * 0.5);  // ln(2) / 2
constexpr float kFrequencyFloorHz = 1e-6f;
constexpr float kBandwidthFloorOctaves = 1e-6f;
constexpr float kBandwidthCeilingOctaves = 20.0f;

inline bool zeroOrSubnormal(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) == 0;
}

// Linear interpolation at `position` among entries 0 .. last; beyond either end, and
// for NaN, the end entry.
inline float interpolatef(const float* table, int32_t last, float position)
{
    if (!(position > 0.0f)) return table[0];
    if (!(position < static_cast<float>(last))) return table[last];
    const auto i = static_cast<int32_t>(position);  // truncates toward zero
    const float f = position - static_cast<float>(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// sinh is odd: a negative argument (a sine that interpolates just below zero at the
// very top of the band) reads the table by its magnitude.
inline float sinhLookup(const Tables& t, float q)
{
    const bool negative = q < 0.0f;
    float magnitude = negative ? -q : q;
    if (magnitude > kLargestSinhArgument) magnitude = kLargestSinhArgument;
    const float value = interpolatef(t.sinh_table.data(), Tables::kSinhEntries - 1, magnitude * kSinhStepsPerUnit);
    return negative ? -value : value;
}

// A = 10^(gain / 40). A NaN gain is taken as 0 dB, so a broken control leaves the
// level alone; beyond ±120 dB the gain stops at the table's end.
inline float gainFactor(const Tables& t, float gain_db)
{
    if (gain_db != gain_db) return 1.0f;
    const float position = gain_db * 10.0f + (static_cast<float>(Tables::kGainZeroEntry + Tables::kGainBelow));
    return interpolatef(t.gain_factor_table.data(), Tables::kGainStored - 1, position);
}

inline void design(const Tables& t, const DesignRate& rate, int32_t filter_type, float frequency, float bandwidth,
                   float gain, Coefficients& out)
{
    if (!(frequency > 0.0f)) frequency = kFrequencyFloorHz;
    else if (!(frequency < rate.nyquist_hz)) frequency = rate.nyquist_hz - 1.0f;
    if (!(bandwidth > 0.0f)) bandwidth = kBandwidthFloorOctaves;
    else if (bandwidth > kBandwidthCeilingOctaves) bandwidth = kBandwidthCeilingOctaves;

    const float w0 = frequency * rate.radians_per_hz;
    const float sine_position = w0 * kSineStepsPerRadian;
    const float s = interpolatef(t.sine_table.data(), Tables::kSineStored - 1, sine_position);
    const float c = interpolatef(t.sine_table.data(), Tables::kSineStored - 1, sine_position + kQuarterPeriodSteps);

    float alpha = 0.0f;
    if (s != 0.0f) {
        float q = kBandwidthFactor * bandwidth * w0 / s;
        if (q > kLargestSinhArgument) q = kLargestSinhArgument;
        alpha = s * sinhLookup(t, q);
    }

    float A = 1.0f;
    if (filter_type == Peak || filter_type == LowShelf || filter_type == HighShelf) A = gainFactor(t, gain);
    if (filter_type < LowPass || filter_type > HighShelf) return;

    float n0, n1, n2, d0, d1, d2;
    switch (filter_type) {
    case LowPass:
        n0 = (1.0f - c) * 0.5f;
        n1 = 1.0f - c;
        n2 = n0;
        d0 = 1.0f + alpha;
        d1 = -2.0f * c;
        d2 = 1.0f - alpha;
        break;
    case HighPass:
        n0 = (1.0f + c) * 0.5f;
        n1 = -1.0f - c;
        n2 = n0;
        d0 = 1.0f + alpha;
        d1 = -2.0f * c;
        d2 = 1.0f - alpha;
        break;
    case BandPass:
        n0 = alpha;
        n1 = 0.0f;
        n2 = -alpha;
        d0 = 1.0f + alpha;
        d1 = -2.0f * c;
        d2 = 1.0f - alpha;
        break;
    case Notch:
        n0 = 1.0f;
        n1 = -2.0f * c;
        n2 = 1.0f;
        d0 = 1.0f + alpha;
        d1 = n1;
        d2 = 1.0f - alpha;
        break;
    case Peak: {
        const float alpha_over_a = alpha / A;
        n0 = 1.0f + alpha * A;
        n1 = -2.0f * c;
        n2 = 1.0f - alpha * A;
        d0 = 1.0f + alpha_over_a;
        d1 = n1;
        d2 = 1.0f - alpha_over_a;
        break;
    }
    default: {
        // Shelves, slope 1: β = sqrt(2A)·sin w0 is the cookbook's 2·sqrt(A)·alpha.
        const float beta = std::sqrt(2.0f * A) * s;
        const float ap1 = A + 1.0f, am1 = A - 1.0f;
        if (filter_type == LowShelf) {
            n0 = A * ((ap1 - am1 * c) + beta);
            n1 = 2.0f * A * (am1 - ap1 * c);
            n2 = A * ((ap1 - am1 * c) - beta);
            d0 = (ap1 + am1 * c) + beta;
            d1 = -2.0f * (am1 + ap1 * c);
            d2 = (ap1 + am1 * c) - beta;
        } else {
            n0 = A * ((ap1 + am1 * c) + beta);
            n1 = -2.0f * A * (am1 + ap1 * c);
            n2 = A * ((ap1 + am1 * c) - beta);
            d0 = (ap1 - am1 * c) + beta;
            d1 = 2.0f * (am1 - ap1 * c);
            d2 = (ap1 - am1 * c) - beta;
        }
        break;
    }
    }

    float g = 1.0f / d0;
    if (zeroOrSubnormal(g)) g = 0.0f;
    out.a0 = n0 * g;
    out.a1 = n1 * g;
    out.a2 = n2 * g;
    out.b1 = d1 * g;
    out.b2 = d2 * g;
}

}  // namespace biquad::detail
