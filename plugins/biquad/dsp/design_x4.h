// Four designs at once with SSE2: each lane runs exactly the steps of the one-at-a-time
// design (the same double operations in the same order, each named value rounded to
// single precision where that design stores it), so its coefficients are bit for bit
// those of detail::design. Fast Modulation uses it when parameters change from sample
// to sample: the designs are independent of each other, and four lanes hide the long
// chain of look-ups and divisions in each.
#pragma once

#include <emmintrin.h>

#include "design_inline.h"

namespace biquad::detail {

// Four lanes in double: lanes 0 and 1 in `lo`, 2 and 3 in `hi`.
struct Wide {
    __m128d lo, hi;
};

inline Wide wide(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
inline Wide widen(__m128 v) { return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))}; }
// Rounds each lane to single precision, as storing it in a float does.
inline __m128 narrow(Wide v) { return _mm_movelh_ps(_mm_cvtpd_ps(v.lo), _mm_cvtpd_ps(v.hi)); }
inline Wide operator+(Wide a, Wide b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline Wide operator-(Wide a, Wide b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline Wide operator*(Wide a, Wide b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline Wide operator/(Wide a, Wide b) { return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)}; }
inline Wide operator-(Wide a)
{
    const __m128d sign = _mm_set1_pd(-0.0);
    return {_mm_xor_pd(a.lo, sign), _mm_xor_pd(a.hi, sign)};
}
inline Wide sqrt(Wide a) { return {_mm_sqrt_pd(a.lo), _mm_sqrt_pd(a.hi)}; }

// Selects a where mask is set, else b.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128d select(__m128d mask, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }

// interpolate() on four positions.
inline Wide interpolate4(const float* table, int32_t last, Wide position)
{
    const __m128d zero = _mm_setzero_pd(), end = _mm_set1_pd(last);
    const __m128d above_lo = _mm_cmpgt_pd(position.lo, zero), above_hi = _mm_cmpgt_pd(position.hi, zero);
    const __m128d below_lo = _mm_cmplt_pd(position.lo, end), below_hi = _mm_cmplt_pd(position.hi, end);
    const __m128d inside_lo = _mm_and_pd(above_lo, below_lo), inside_hi = _mm_and_pd(above_hi, below_hi);
    const bool all_inside = (_mm_movemask_pd(inside_lo) & _mm_movemask_pd(inside_hi)) == 3;
    // Lanes outside the table read entry 0 and are replaced by an end entry below.
    Wide safe = position;
    if (!all_inside) safe = {_mm_and_pd(inside_lo, position.lo), _mm_and_pd(inside_hi, position.hi)};
    const __m128i i_lo = _mm_cvttpd_epi32(safe.lo), i_hi = _mm_cvttpd_epi32(safe.hi);  // truncate toward zero
    const Wide fraction = {_mm_sub_pd(safe.lo, _mm_cvtepi32_pd(i_lo)), _mm_sub_pd(safe.hi, _mm_cvtepi32_pd(i_hi))};
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), _mm_unpacklo_epi64(i_lo, i_hi));
    // Each lane's two neighbouring entries in one 64-bit load, then regrouped.
    const __m128 zero_ps = _mm_setzero_ps();
    const __m128 p0 = _mm_loadl_pi(zero_ps, reinterpret_cast<const __m64*>(table + i[0]));
    const __m128 p1 = _mm_loadl_pi(zero_ps, reinterpret_cast<const __m64*>(table + i[1]));
    const __m128 p2 = _mm_loadl_pi(zero_ps, reinterpret_cast<const __m64*>(table + i[2]));
    const __m128 p3 = _mm_loadl_pi(zero_ps, reinterpret_cast<const __m64*>(table + i[3]));
    const __m128 lanes01 = _mm_unpacklo_ps(p0, p1);  // T0[i] T1[i] T0[i+1] T1[i+1]
    const __m128 lanes23 = _mm_unpacklo_ps(p2, p3);
    const Wide low = widen(_mm_movelh_ps(lanes01, lanes23));
    const Wide high = widen(_mm_movehl_ps(lanes23, lanes01));
    const Wide inner = low + (high - low) * fraction;
    if (all_inside) return inner;
    const __m128d first = _mm_set1_pd(table[0]), final = _mm_set1_pd(table[last]);
    return {select(above_lo, select(below_lo, inner.lo, final), first),
            select(above_hi, select(below_hi, inner.hi, final), first)};
}

inline __m128 negate4(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

struct Coefficients4 {
    __m128 a0, a1, a2, b1, b2;
};

// The design of detail::design for types 0 to 6 (the caller checks the type).
inline Coefficients4 design4(const Tables& t, const DesignRate& rate, int32_t filter_type, __m128 frequency,
                             __m128 bandwidth, __m128 gain)
{
    const __m128 zero = _mm_setzero_ps();

    // The range limits; when every lane is inside them, nothing needs selecting.
    const __m128 frequency_positive = _mm_cmpgt_ps(frequency, zero);
    const __m128 below_nyquist = _mm_cmplt_ps(frequency, _mm_set1_ps(rate.nyquist_hz));
    if (_mm_movemask_ps(_mm_and_ps(frequency_positive, below_nyquist)) != 0xF) {
        frequency = select(frequency_positive, select(below_nyquist, frequency, _mm_set1_ps(rate.nyquist_hz - 1.0f)),
                           _mm_set1_ps(kFrequencyFloorHz));
    }
    const __m128 bandwidth_positive = _mm_cmpgt_ps(bandwidth, zero);
    const __m128 above_ceiling = _mm_cmpgt_ps(bandwidth, _mm_set1_ps(kBandwidthCeilingOctaves));
    if (_mm_movemask_ps(_mm_andnot_ps(above_ceiling, bandwidth_positive)) != 0xF) {
        bandwidth = select(bandwidth_positive, select(above_ceiling, _mm_set1_ps(kBandwidthCeilingOctaves), bandwidth),
                           _mm_set1_ps(kBandwidthFloorOctaves));
    }

    // A product of two floats is exact in double, so rounding it once is the float product.
    __m128 w0 = _mm_mul_ps(frequency, _mm_set1_ps(rate.radians_per_hz));
    const __m128 w0_in_range = _mm_and_ps(_mm_cmpge_ps(w0, zero), _mm_cmple_ps(w0, _mm_set1_ps(kLargestW0)));
    if (_mm_movemask_ps(w0_in_range) != 0xF) {
        w0 = select(_mm_cmpge_ps(w0, zero), _mm_min_ps(w0, _mm_set1_ps(kLargestW0)), zero);
    }
    const Wide w0d = widen(w0);
    const Wide sine_position = w0d * wide(kSineStepsPerRadian);
    const __m128 s = narrow(interpolate4(t.sine_table.data(), Tables::kSineStored - 1, sine_position));
    const __m128 c = narrow(
        interpolate4(t.sine_table.data(), Tables::kSineStored - 1, sine_position + wide(kQuarterPeriodSteps)));
    const Wide sd = widen(s);

    // alpha = s · sinh(q), 0 where the sine is 0.
    const __m128 largest = _mm_set1_ps(kLargestSinhArgument);
    __m128 q = narrow(wide(kBandwidthFactor) * widen(bandwidth) * w0d / sd);
    Wide sinh_q;
    if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(q, zero), _mm_cmple_ps(q, largest))) == 0xF) {
        sinh_q = interpolate4(t.sinh_table.data(), Tables::kSinhEntries - 1, widen(q) * wide(kSinhStepsPerUnit));
    } else {
        q = select(_mm_cmpgt_ps(q, largest), largest, q);
        const __m128 q_negative = _mm_cmplt_ps(q, zero);
        __m128 magnitude = select(q_negative, negate4(q), q);
        magnitude = select(_mm_cmpgt_ps(magnitude, largest), largest, magnitude);
        const Wide value =
            interpolate4(t.sinh_table.data(), Tables::kSinhEntries - 1, widen(magnitude) * wide(kSinhStepsPerUnit));
        const Wide negated = -value;
        // The float lane masks, each doubled to a 64-bit lane mask.
        const __m128d negative_lo = _mm_castps_pd(_mm_unpacklo_ps(q_negative, q_negative));
        const __m128d negative_hi = _mm_castps_pd(_mm_unpackhi_ps(q_negative, q_negative));
        sinh_q = {select(negative_lo, negated.lo, value.lo), select(negative_hi, negated.hi, value.hi)};
    }
    const __m128 alpha = _mm_andnot_ps(_mm_cmpeq_ps(s, zero), narrow(sd * sinh_q));

    __m128 A = _mm_set1_ps(1.0f);
    if (filter_type == Peak || filter_type == LowShelf || filter_type == HighShelf) {
        // Often only the frequency moves: one gain for all four lanes is looked up once.
        alignas(16) float g[4];
        _mm_store_ps(g, gain);
        if (_mm_movemask_ps(_mm_cmpeq_ps(gain, _mm_set1_ps(g[0]))) == 0xF) A = _mm_set1_ps(gainFactor(t, g[0]));
        else A = _mm_setr_ps(gainFactor(t, g[0]), gainFactor(t, g[1]), gainFactor(t, g[2]), gainFactor(t, g[3]));
    }

    const Wide one = wide(1.0), two = wide(2.0), half = wide(0.5);
    const Wide cd = widen(c), al = widen(alpha), a = widen(A);
    Wide n0, n1, n2, d0 = one + al, d1 = wide(-2.0) * cd, d2 = one - al;
    switch (filter_type) {
    case LowPass:
        n0 = (one - cd) * half;
        n1 = one - cd;
        n2 = n0;
        break;
    case HighPass:
        n0 = (one + cd) * half;
        n1 = wide(-1.0) - cd;
        n2 = n0;
        break;
    case BandPass:
        n0 = al;
        n1 = wide(0.0);
        n2 = -al;
        break;
    case Notch:
        n0 = one;
        n1 = wide(-2.0) * cd;
        n2 = one;
        break;
    case Peak:
        n0 = one + al * a;
        n1 = wide(-2.0) * cd;
        n2 = one - al * a;
        d0 = one + al / a;
        d2 = one - al / a;
        break;
    default: {
        const Wide beta = widen(narrow(sqrt(two * a) * sd));
        if (filter_type == LowShelf) {
            n0 = a * ((a + one) - (a - one) * cd + beta);
            n1 = two * a * ((a - one) - (a + one) * cd);
            n2 = a * ((a + one) - (a - one) * cd - beta);
            d0 = (a + one) + (a - one) * cd + beta;
            d1 = wide(-2.0) * ((a - one) + (a + one) * cd);
            d2 = (a + one) + (a - one) * cd - beta;
        } else {
            n0 = a * ((a + one) + (a - one) * cd + beta);
            n1 = wide(-2.0) * a * ((a - one) + (a + one) * cd);
            n2 = a * ((a + one) + (a - one) * cd - beta);
            d0 = (a + one) - (a - one) * cd + beta;
            d1 = two * ((a - one) - (a + one) * cd);
            d2 = (a + one) - (a - one) * cd - beta;
        }
        break;
    }
    }

    __m128 g = narrow(one / widen(narrow(d0)));
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(g), _mm_set1_epi32(0x7F800000));
    g = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(exponent, _mm_setzero_si128())), g);
    // Each coefficient is a product of two floats, exact in double: the float product.
    return {_mm_mul_ps(narrow(n0), g), _mm_mul_ps(narrow(n1), g), _mm_mul_ps(narrow(n2), g), _mm_mul_ps(narrow(d1), g),
            _mm_mul_ps(narrow(d2), g)};
}

}  // namespace biquad::detail
