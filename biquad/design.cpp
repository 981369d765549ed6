#include "design.h"

#include <cmath>

#include "design_inline.h"

namespace biquad {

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
    detail::design(t, rate, filter_type, frequency, bandwidth, gain, out);
}

float volts_to_hz(const Tables& t, float sample)
{
    // Position 500·V + 5000. Beyond the table's ends (and for NaN) the end entries
    // hold: no voltage reads outside it or jumps with its fraction.
    const double position = sample * 5000.0 + Tables::kPitchCentre;
    return static_cast<float>(interpolate(t.pitch_table.data(), Tables::kPitchEntries - 1, position));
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
    return static_cast<float>(interpolate(t.level_table.data(), Tables::kLevelStored - 1, position));
}

}  // namespace biquad
