#include "biquad/dsp/design.h"

#include <cmath>

#include "biquad/dsp/design_lanes.h"

namespace biquad {

const float kTwoPi = static_cast<float>(3.14159265358979323846 * 2.0);

DesignRate designRate(float sample_rate)
{
    DesignRate rate;
    rate.nyquist_hz = sample_rate * 0.5f;
    rate.radians_per_hz = kTwoPi / sample_rate;
    return rate;
}

void designFromTables(const Tables& t, const DesignRate& rate, int32_t filter_type, float frequency,
                      float bandwidth, float gain, Coefficients& out)
{
    detail::design<float>(t, rate, filter_type, frequency, bandwidth, gain, out);
}

namespace {

// A volts position's integer part, limited to [low, high], and the fraction left of it
// before the limit. Every position that fits a 32-bit integer is split as it is; the
// rest (and infinities) read the nearer end entry whole, NaN the first.
struct Split {
    int32_t i;
    double f;
};

Split split(double position, int32_t low, int32_t high)
{
    if (!(std::fabs(position) < 2147483647.0)) return {position > 0.0 ? high : low, 0.0};
    const auto whole = static_cast<int32_t>(position);  // truncates toward zero
    const double f = position - whole;
    return {whole > high ? high : whole < low ? low : whole, f};
}

double between(const float* table, Split at)
{
    return table[at.i] + (static_cast<double>(table[at.i + 1]) - table[at.i]) * at.f;
}

}  // namespace

float voltsToHz(const Tables& t, float sample)
{
    // Position 500·V + 5000, limited to the second-last entry with its fraction: from
    // 10.996 V up the pitch stays between entries 10998 and 10999.
    const double position = sample * 5000.0 + Tables::kPitchCentre;
    return static_cast<float>(between(t.pitch_table.data(), split(position, 0, Tables::kPitchEntries - 2)));
}

float voltsToOctaves(float sample)
{
    const double u = sample * 10.0 + 1.0;
    return u > 0.0 ? static_cast<float>(22.0 / u - 2.0) : 20.0f;
}

float voltsToDb(const Tables& t, float sample)
{
    if (!(sample > 0.0f)) return -40.0f;
    // Position 100·V, limited to the second-last entry with its fraction: from 9.98 V
    // up the gain stays between entries 998 and 999, 30.016 to 30.060 dB.
    const double position = sample * 1000.0;
    return static_cast<float>(between(t.level_table.data(), split(position, 0, Tables::kLevelEntries - 2)));
}

}  // namespace biquad
