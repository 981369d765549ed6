// The coefficient design, written once over a lane type (lanes.h): one design at a
// time in float (designFromTables, the Economy operations), or several side by side
// for Fast Modulation, whose designs are independent of each other and hide the long
// chain of look-ups and divisions in each other's shadow: four in Float4, or natively,
// where the processor has AVX2, eight in Float8 or sixteen in Float16, the width an
// instance starts with there (fast_modulation.cpp). Every expression is evaluated in
// double and rounded to single precision only where a named value is stored (w0, s, c,
// q, alpha, A, beta, the six terms, g, the coefficients): the arithmetic of a 53-bit
// FPU, the same on both targets (SSE2 double, no contraction). Table positions and
// fractions are never stored. Inline (BIQUAD_LANES_INLINE, lanes.h), so that the
// per-sample loops get it without a call.
#pragma once

#include <cmath>

#include "biquad/dsp/design.h"
#include "biquad/dsp/lanes.h"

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

// Linear interpolation at `position` (in table steps) among entries 0 .. last, in
// double: T[i] + (T[i+1] - T[i])·f, i the position truncated, f what is left of it. A
// position beyond either end, or NaN, reads the end entry.
template <typename Wide>
BIQUAD_LANES_INLINE Wide interpolate(const float* table, int32_t last, Wide position)
{
    using namespace lanes;
    const auto above = position > Wide(0.0), below = position < Wide(static_cast<double>(last));
    const bool inside = all(both(above, below));
    // Lanes outside the table read entry 0 and are replaced by an end entry below.
    const Wide safe = inside ? position : select(both(above, below), position, Wide(0.0));
    const auto i = truncate(safe);
    const Wide fraction = safe - toWide(i);
    Wide low, high;
    entryPairs(table, i, low, high);
    const Wide inner = low + (high - low) * fraction;
    if (inside) return inner;
    return select(above, select(below, inner, Wide(table[last])), Wide(table[0]));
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

// Nothing to do between the design's stages.
struct NothingBetween {
    BIQUAD_LANES_INLINE void operator()(int32_t) const {}
};

// Writes the coefficients of the designed types (isDesignedType) in every lane; any
// other type leaves them untouched. Where every lane is inside a range limit, nothing
// is selected.
// `between(stage)` runs after each of the stages 0 to 3 (the sine, alpha, the terms, the
// coefficients): independent work placed there, such as a filter's recursion, runs in
// the shadow of the design's long chains instead of after them.
template <typename Sample, typename Between = NothingBetween>
BIQUAD_LANES_INLINE void design(const Tables& t, const DesignRate& rate, int32_t filter_type, Sample frequency, Sample bandwidth,
            Sample gain, CoefficientLanes<Sample>& out, Between between = {})
{
    using namespace lanes;
    using std::sqrt;
    using Wide = decltype(widen(frequency));
    if (!isDesignedType(filter_type)) return;
    const auto type = static_cast<FilterType>(filter_type);
    const Sample zero(0.0f);

    const auto frequency_positive = frequency > zero;
    const auto below_nyquist = frequency < Sample(rate.nyquist_hz);
    if (!all(both(frequency_positive, below_nyquist))) {
        frequency = select(frequency_positive, select(below_nyquist, frequency, Sample(rate.nyquist_hz - 1.0f)),
                           Sample(kFrequencyFloorHz));
    }
    const auto bandwidth_positive = bandwidth > zero;
    const auto above_ceiling = bandwidth > Sample(kBandwidthCeilingOctaves);
    if (!all(bandwidth_positive) || any(above_ceiling)) {
        bandwidth = select(bandwidth_positive, select(above_ceiling, Sample(kBandwidthCeilingOctaves), bandwidth),
                           Sample(kBandwidthFloorOctaves));
    }

    // A product of two floats is exact in double, so the float product is that product
    // rounded once.
    Sample w0 = frequency * Sample(rate.radians_per_hz);
    const auto w0_not_negative = w0 >= zero;
    if (!all(both(w0_not_negative, w0 <= Sample(kLargestW0))))
        w0 = select(w0_not_negative, select(w0 > Sample(kLargestW0), Sample(kLargestW0), w0), zero);
    const Wide w0_wide = widen(w0);
    const Wide sine_position = w0_wide * Wide(kSineStepsPerRadian);
    const Sample s = narrow(interpolate(t.sine_table.data(), Tables::kSineStored - 1, sine_position));
    const Sample c = narrow(
        interpolate(t.sine_table.data(), Tables::kSineStored - 1, sine_position + Wide(kQuarterPeriodSteps)));
    between(0);

    // alpha = s · sinh(q), 0 where the sine is 0. sinh is odd: a negative q (a sine that
    // interpolates just below zero at the very top of the band) reads the table by its
    // magnitude.
    Sample alpha = zero;
    const auto sine_zero = s == zero;
    if (!all(sine_zero)) {
        const Sample largest(kLargestSinhArgument);
        Sample q = narrow(Wide(kBandwidthFactor) * widen(bandwidth) * w0_wide / widen(s));
        Wide sinh_q;
        if (all(both(q >= zero, q <= largest))) {
            sinh_q = interpolate(t.sinh_table.data(), Tables::kSinhEntries - 1, widen(q) * Wide(kSinhStepsPerUnit));
        } else {
            q = select(q > largest, largest, q);
            const auto q_negative = q < zero;
            Sample magnitude = select(q_negative, -q, q);
            magnitude = select(magnitude > largest, largest, magnitude);
            const Wide value =
                interpolate(t.sinh_table.data(), Tables::kSinhEntries - 1, widen(magnitude) * Wide(kSinhStepsPerUnit));
            sinh_q = select(q_negative, -value, value);
        }
        alpha = select(sine_zero, zero, narrow(widen(s) * sinh_q));
    }
    between(1);

    Sample A(1.0f);
    if (usesGain(type))
        A = mapLanes(gain, [&t](float gain_db) { return gainFactor(t, gain_db); });

    // The terms in double, each rounded once when stored.
    const Wide one(1.0), two(2.0), half(0.5), minus_two(-2.0);
    const Wide cd = widen(c), al = widen(alpha), a = widen(A);
    Wide n0, n1, n2, d0 = one + al, d1 = minus_two * cd, d2 = one - al;
    // Every type is named (-Werror=switch): a new type without its terms stops the build.
    switch (type) {
    case LowPass:
        n0 = (one - cd) * half;
        n1 = one - cd;
        n2 = n0;
        break;
    case HighPass:
        n0 = (one + cd) * half;
        n1 = Wide(-1.0) - cd;
        n2 = n0;
        break;
    case BandPass:
        n0 = al;
        n1 = Wide(0.0);
        n2 = -al;
        break;
    case Notch:
        n0 = one;
        n1 = minus_two * cd;
        n2 = one;
        break;
    case Peak:
        n0 = one + al * a;
        n1 = minus_two * cd;
        n2 = one - al * a;
        d0 = one + al / a;
        d2 = one - al / a;
        break;
    case LowShelf:
    case HighShelf: {
        // Shelves, slope 1: β = sqrt(2A)·sin w0 is the cookbook's 2·sqrt(A)·alpha.
        const Wide beta = widen(narrow(sqrt(two * a) * widen(s)));
        if (type == LowShelf) {
            n0 = a * ((a + one) - (a - one) * cd + beta);
            n1 = two * a * ((a - one) - (a + one) * cd);
            n2 = a * ((a + one) - (a - one) * cd - beta);
            d0 = (a + one) + (a - one) * cd + beta;
            d1 = minus_two * ((a - one) + (a + one) * cd);
            d2 = (a + one) + (a - one) * cd - beta;
        } else {
            n0 = a * ((a + one) + (a - one) * cd + beta);
            n1 = minus_two * a * ((a - one) + (a + one) * cd);
            n2 = a * ((a + one) + (a - one) * cd - beta);
            d0 = (a + one) - (a - one) * cd + beta;
            d1 = two * ((a - one) - (a + one) * cd);
            d2 = (a + one) - (a - one) * cd - beta;
        }
        break;
    }
    case Custom: return;  // not designed: returned above
    }

    between(2);
    // A zero or subnormal g zeroes all five. Each coefficient is a product of two floats.
    const Sample g = flushZeroOrSubnormal(narrow(one / widen(narrow(d0))));
    out.a0 = narrow(n0) * g;
    out.a1 = narrow(n1) * g;
    out.a2 = narrow(n2) * g;
    out.b1 = narrow(d1) * g;
    out.b2 = narrow(d2) * g;
    between(3);
}

}  // namespace biquad::detail
