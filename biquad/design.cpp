#include "design.h"

#include <cmath>
#include <cstring>

namespace biquad {
namespace {

constexpr double kSineStepsPerRadian = 100.0;
constexpr double kQuarterPeriodSteps = 3.14159265358979323846 * 0.5 * 100.0;
constexpr double kSinhStepsPerUnit = 10.0;
constexpr float kLargestSinhArgument = 85.0f;
constexpr double kBandwidthFactor = 0.69314718055994530942 * 0.5;  // ln(2) / 2
constexpr float kFrequencyFloorHz = 1e-6f;
constexpr float kBandwidthFloorOctaves = 1e-6f;
constexpr float kBandwidthCeilingOctaves = 20.0f;

bool zeroOrSubnormal(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7F800000u) == 0;
}

// sinh is odd: a negative argument (a sine that interpolates just below zero at the
// very top of the band) reads the table by its magnitude.
double sinhLookup(const Tables& t, float q)
{
    const bool negative = q < 0.0f;
    float magnitude = negative ? -q : q;
    if (magnitude > kLargestSinhArgument) magnitude = kLargestSinhArgument;
    const double value = interpolate(t.sinh.data(), Tables::kSinhEntries - 1, magnitude * kSinhStepsPerUnit);
    return negative ? -value : value;
}

// A = 10^(gain / 40). A NaN gain is taken as 0 dB, so a broken control leaves the
// level alone; beyond ±120 dB the gain stops at the table's end.
double gainFactor(const Tables& t, float gain_db)
{
    if (std::isnan(gain_db)) return 1.0;
    const double position = gain_db * 10.0 + 400.0 + Tables::kGainBelow;
    return interpolate(t.gain_storage.data(), Tables::kGainStored - 1, position);
}

}  // namespace

const float kTwoPi = static_cast<float>(3.14159265358979323846 * 2.0);

DesignRate designRate(float sample_rate)
{
    DesignRate rate;
    rate.nyquist_hz = sample_rate * 0.5f;
    rate.radians_per_hz = kTwoPi / sample_rate;
    return rate;
}

double interpolate(const float* table, int32_t last, double position)
{
    if (!(position > 0.0)) return table[0];
    if (!(position < last)) return table[last];
    const auto i = static_cast<int32_t>(position);  // truncates toward zero
    const double f = position - i;
    return table[i] + (static_cast<double>(table[i + 1]) - table[i]) * f;
}

void design_coefficients(const Tables& t, const DesignRate& rate, int32_t filter_type, float frequency,
                         float bandwidth, float gain, Coefficients& out)
{
    if (!(frequency > 0.0f)) frequency = kFrequencyFloorHz;
    else if (!(frequency < rate.nyquist_hz)) frequency = rate.nyquist_hz - 1.0f;
    if (!(bandwidth > 0.0f)) bandwidth = kBandwidthFloorOctaves;
    else if (bandwidth > kBandwidthCeilingOctaves) bandwidth = kBandwidthCeilingOctaves;

    const float w0 = static_cast<float>(static_cast<double>(frequency) * rate.radians_per_hz);
    const double sine_position = w0 * kSineStepsPerRadian;
    const float s = static_cast<float>(interpolate(t.sine.data(), Tables::kSineStored - 1, sine_position));
    const float c = static_cast<float>(
        interpolate(t.sine.data(), Tables::kSineStored - 1, sine_position + kQuarterPeriodSteps));

    float alpha = 0.0f;
    if (s != 0.0f) {
        float q = static_cast<float>(kBandwidthFactor * bandwidth * w0 / s);
        if (q > kLargestSinhArgument) q = kLargestSinhArgument;
        alpha = static_cast<float>(s * sinhLookup(t, q));
    }

    float A = 1.0f;
    if (filter_type == Peak || filter_type == LowShelf || filter_type == HighShelf)
        A = static_cast<float>(gainFactor(t, gain));
    if (filter_type < LowPass || filter_type > HighShelf) return;

    float n0, n1, n2, d0, d1, d2;
    const double cd = c;
    switch (filter_type) {
    case LowPass:
        n0 = static_cast<float>((1.0 - cd) * 0.5);
        n1 = static_cast<float>(1.0 - cd);
        n2 = n0;
        d0 = static_cast<float>(1.0 + alpha);
        d1 = static_cast<float>(-2.0 * cd);
        d2 = static_cast<float>(1.0 - alpha);
        break;
    case HighPass:
        n0 = static_cast<float>((1.0 + cd) * 0.5);
        n1 = static_cast<float>(-1.0 - cd);
        n2 = n0;
        d0 = static_cast<float>(1.0 + alpha);
        d1 = static_cast<float>(-2.0 * cd);
        d2 = static_cast<float>(1.0 - alpha);
        break;
    case BandPass:
        n0 = alpha;
        n1 = 0.0f;
        n2 = -alpha;
        d0 = static_cast<float>(1.0 + alpha);
        d1 = static_cast<float>(-2.0 * cd);
        d2 = static_cast<float>(1.0 - alpha);
        break;
    case Notch:
        n0 = 1.0f;
        n1 = static_cast<float>(-2.0 * cd);
        n2 = 1.0f;
        d0 = static_cast<float>(1.0 + alpha);
        d1 = n1;
        d2 = static_cast<float>(1.0 - alpha);
        break;
    case Peak:
        n0 = static_cast<float>(1.0 + static_cast<double>(alpha) * A);
        n1 = static_cast<float>(-2.0 * cd);
        n2 = static_cast<float>(1.0 - static_cast<double>(alpha) * A);
        d0 = static_cast<float>(1.0 + static_cast<double>(alpha) / A);
        d1 = n1;
        d2 = static_cast<float>(1.0 - static_cast<double>(alpha) / A);
        break;
    default: {
        // Shelves, slope 1: β = sqrt(2A)·sin w0 is the cookbook's 2·sqrt(A)·alpha.
        const double a = A;
        const float beta = static_cast<float>(std::sqrt(2.0 * a) * s);
        if (filter_type == LowShelf) {
            n0 = static_cast<float>(a * ((a + 1.0) - (a - 1.0) * cd + beta));
            n1 = static_cast<float>(2.0 * a * ((a - 1.0) - (a + 1.0) * cd));
            n2 = static_cast<float>(a * ((a + 1.0) - (a - 1.0) * cd - beta));
            d0 = static_cast<float>((a + 1.0) + (a - 1.0) * cd + beta);
            d1 = static_cast<float>(-2.0 * ((a - 1.0) + (a + 1.0) * cd));
            d2 = static_cast<float>((a + 1.0) + (a - 1.0) * cd - beta);
        } else {
            n0 = static_cast<float>(a * ((a + 1.0) + (a - 1.0) * cd + beta));
            n1 = static_cast<float>(-2.0 * a * ((a - 1.0) + (a + 1.0) * cd));
            n2 = static_cast<float>(a * ((a + 1.0) + (a - 1.0) * cd - beta));
            d0 = static_cast<float>((a + 1.0) - (a - 1.0) * cd + beta);
            d1 = static_cast<float>(2.0 * ((a - 1.0) - (a + 1.0) * cd));
            d2 = static_cast<float>((a + 1.0) - (a - 1.0) * cd - beta);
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

float volts_to_hz(const Tables& t, float sample)
{
    // Position 500·V + 5000. Beyond the table's ends (and for NaN) the end entries
    // hold: no voltage reads outside it or jumps with its fraction.
    const double position = sample * 5000.0 + 5000.0;
    return static_cast<float>(interpolate(t.pitch.data(), Tables::kPitchEntries - 1, position));
}

float volts_to_octaves(float sample)
{
    const float u = sample * 10.0f + 1.0f;
    return u > 0.0f ? 22.0f / u - 2.0f : 20.0f;
}

float volts_to_db(const Tables& t, float sample)
{
    if (!(sample > 0.0f)) return -40.0f;
    // Entries past 999 continue the function so that 10 V gives +30.1 dB; above
    // that the gain stops.
    const double position = sample * 1000.0;
    return static_cast<float>(interpolate(t.level.data(), Tables::kLevelStored - 1, position));
}

}  // namespace biquad
