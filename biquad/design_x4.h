// Four designs at once with SSE2: each lane runs exactly the single-precision steps
// of the one-at-a-time design (same operations, same order, same rounding), so its
// coefficients are bit for bit those of detail::design. Fast Modulation uses it when
// parameters change from sample to sample: the designs are independent of each
// other, and four lanes hide the long chain of look-ups and divisions in each.
#pragma once

#include <emmintrin.h>

#include "design_inline.h"

namespace biquad::detail {

// Selects a where mask is set, else b.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// interpolatef on four positions.
inline __m128 interpolate4(const float* table, int32_t last, __m128 position)
{
    // Ordered comparisons are false for NaN, so a NaN lane counts as outside and, failing this
    // first test, ends at entry 0, as in interpolatef.
    const __m128 above_start = _mm_cmpgt_ps(position, _mm_setzero_ps());
    const __m128 below_end = _mm_cmplt_ps(position, _mm_set1_ps(static_cast<float>(last)));
    const __m128 inside = _mm_and_ps(above_start, below_end);
    const bool all_inside = _mm_movemask_ps(inside) == 0xF;
    // Lanes outside the table read entry 0 and are replaced by an end entry below.
    __m128i index = _mm_cvttps_epi32(position);
    // The conversion turns NaN and values too large for an int into 0x80000000, which would send
    // the loads below far outside the table. An inside lane has an index of at most last - 1, so
    // its load of entries i and i + 1 ends at `last`.
    if (!all_inside) index = _mm_and_si128(index, _mm_castps_si128(inside));
    const __m128 fraction = _mm_sub_ps(position, _mm_cvtepi32_ps(index));
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    // Each lane's two neighbouring entries in one 64-bit load, then regrouped.
    const __m128 zero = _mm_setzero_ps();
    const __m128 p0 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[0]));
    const __m128 p1 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[1]));
    const __m128 p2 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[2]));
    const __m128 p3 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[3]));
    const __m128 lanes01 = _mm_unpacklo_ps(p0, p1);  // T0[i] T1[i] T0[i+1] T1[i+1]
    const __m128 lanes23 = _mm_unpacklo_ps(p2, p3);
    // low gathers entry i of lanes 0 to 3 and high entry i + 1. movehl takes its lower half from
    // the second operand, hence the swapped arguments.
    const __m128 low = _mm_movelh_ps(lanes01, lanes23);
    const __m128 high = _mm_movehl_ps(lanes23, lanes01);
    // With neighbours 6 and 10 and a fraction of 0.25 this gives 6 + 4 · 0.25 = 7.
    const __m128 inner = _mm_add_ps(low, _mm_mul_ps(_mm_sub_ps(high, low), fraction));
    if (all_inside) return inner;
    return select(above_start, select(below_end, inner, _mm_set1_ps(table[last])), _mm_set1_ps(table[0]));
}

// Flipping the sign bit turns +0 into -0 as the scalar minus does; subtracting from zero would
// give +0.
inline __m128 negate4(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

// Lane k of all five members forms one filter, designed from lane k of the frequency, bandwidth
// and gain.
struct Coefficients4 {
    __m128 a0, a1, a2, b1, b2;
};

// The design of detail::design for types 0 to 6 (the caller checks the type).
inline Coefficients4 design4(const Tables& t, const DesignRate& rate, int32_t filter_type, __m128 frequency,
                             __m128 bandwidth, __m128 gain)
{
    // Nothing here rejects a type: one outside the range would reach the switch's default and come
    // out as a high shelf, where detail::design returns with its output untouched.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);

    // The range limits; when every lane is inside them, nothing needs selecting.
    const __m128 frequency_positive = _mm_cmpgt_ps(frequency, zero);
    const __m128 below_nyquist = _mm_cmplt_ps(frequency, _mm_set1_ps(rate.nyquist_hz));
    // At 44100 Hz the upper limit is 22050, so a lane asking for 30000 Hz gets 22049. Zero,
    // negative and NaN lanes get the floor.
    if (_mm_movemask_ps(_mm_and_ps(frequency_positive, below_nyquist)) != 0xF) {
        frequency = select(frequency_positive, select(below_nyquist, frequency, _mm_set1_ps(rate.nyquist_hz - 1.0f)),
                           _mm_set1_ps(kFrequencyFloorHz));
    }
    const __m128 bandwidth_positive = _mm_cmpgt_ps(bandwidth, zero);
    const __m128 above_ceiling = _mm_cmpgt_ps(bandwidth, _mm_set1_ps(kBandwidthCeilingOctaves));
    // andnot inverts its first operand: a lane passes if it is positive and not above the ceiling,
    // so exactly 20 octaves is kept. NaN is not positive and takes the floor.
    if (_mm_movemask_ps(_mm_andnot_ps(above_ceiling, bandwidth_positive)) != 0xF) {
        bandwidth = select(bandwidth_positive, select(above_ceiling, _mm_set1_ps(kBandwidthCeilingOctaves), bandwidth),
                           _mm_set1_ps(kBandwidthFloorOctaves));
    }

    const __m128 w0 = _mm_mul_ps(frequency, _mm_set1_ps(rate.radians_per_hz));
    const __m128 sine_position = _mm_mul_ps(w0, _mm_set1_ps(kSineStepsPerRadian));
    const __m128 s = interpolate4(t.sine_table.data(), Tables::kSineStored - 1, sine_position);
    // cos x = sin(x + π/2), so the cosine comes from the same table about 157.08 entries further
    // on. With w0 below π, positions reach about 471.
    const __m128 c = interpolate4(t.sine_table.data(), Tables::kSineStored - 1,
                                  _mm_add_ps(sine_position, _mm_set1_ps(kQuarterPeriodSteps)));

    // alpha = s · sinh(q), 0 where the sine is 0.
    const __m128 largest = _mm_set1_ps(kLargestSinhArgument);
    // Factors are multiplied in the scalar order to keep the rounding. A lane with s = 0 divides
    // by zero here, which the scalar code avoids by a branch, so that exception has to be masked.
    __m128 q = _mm_div_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(kBandwidthFactor), bandwidth), w0), s);
    __m128 sinh_q;
    // Usual case: at a low frequency w0 / s is near 1, so one octave gives q of about 0.35 and
    // table position 3.5.
    if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(q, zero), _mm_cmple_ps(q, largest))) == 0xF) {
        sinh_q = interpolate4(t.sinh_table.data(), Tables::kSinhEntries - 1, _mm_mul_ps(q, _mm_set1_ps(kSinhStepsPerUnit)));
    } else {
        // The same steps as the scalar clamp followed by sinhLookup. The second clamp, on the
        // magnitude, matters only for q below -85.
        q = select(_mm_cmpgt_ps(q, largest), largest, q);
        const __m128 q_negative = _mm_cmplt_ps(q, zero);
        __m128 magnitude = select(q_negative, negate4(q), q);
        magnitude = select(_mm_cmpgt_ps(magnitude, largest), largest, magnitude);
        sinh_q = interpolate4(t.sinh_table.data(), Tables::kSinhEntries - 1,
                              _mm_mul_ps(magnitude, _mm_set1_ps(kSinhStepsPerUnit)));
        sinh_q = select(q_negative, negate4(sinh_q), sinh_q);
    }
    // Lanes with s = 0 get exactly +0, the value alpha keeps in the scalar design when the
    // division is skipped.
    const __m128 alpha = _mm_andnot_ps(_mm_cmpeq_ps(s, zero), _mm_mul_ps(s, sinh_q));

    __m128 A = one;
    if (filter_type == Peak || filter_type == LowShelf || filter_type == HighShelf) {
        // Often only the frequency moves: one gain for all four lanes is looked up once.
        const float gain0 = _mm_cvtss_f32(gain);
        // NaN never equals itself, so a NaN in any lane, the first included, leads to the
        // four-lane path.
        if (_mm_movemask_ps(_mm_cmpeq_ps(gain, _mm_set1_ps(gain0))) == 0xF) {
            A = _mm_set1_ps(gainFactor(t, gain0));
        } else {
            const __m128 position = _mm_add_ps(_mm_mul_ps(gain, _mm_set1_ps(10.0f)),
                                               _mm_set1_ps(static_cast<float>(Tables::kGainZeroEntry + Tables::kGainBelow)));
            const __m128 factor = interpolate4(t.gain_factor_table.data(), Tables::kGainStored - 1, position);
            // interpolate4 gives a NaN lane entry 0, the table's lowest end; the unordered
            // comparison puts back the factor 1 that gainFactor returns.
            A = select(_mm_cmpunord_ps(gain, gain), one, factor);
        }
    }

    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 minus_two = _mm_set1_ps(-2.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 n0, n1, n2, d0, d1, d2;
    // One type serves all four lanes, so an ordinary branch suffices. n0 to n2 are the numerator
    // and d0 to d2 the denominator, not yet divided by d0.
    switch (filter_type) {
    case LowPass:
        // Numerator and denominator both sum to 2 · (1 - c), hence unity gain at DC.
        n0 = _mm_mul_ps(_mm_sub_ps(one, c), half);
        n1 = _mm_sub_ps(one, c);
        n2 = n0;
        d0 = _mm_add_ps(one, alpha);
        d1 = _mm_mul_ps(minus_two, c);
        d2 = _mm_sub_ps(one, alpha);
        break;
    case HighPass:
        // The numerator sums to zero, which blocks DC; with alternating signs both sums are 2 · (1
        // + c), giving unity at Nyquist.
        n0 = _mm_mul_ps(_mm_add_ps(one, c), half);
        n1 = _mm_sub_ps(_mm_set1_ps(-1.0f), c);
        n2 = n0;
        d0 = _mm_add_ps(one, alpha);
        d1 = _mm_mul_ps(minus_two, c);
        d2 = _mm_sub_ps(one, alpha);
        break;
    case BandPass:
        n0 = alpha;
        n1 = zero;
        n2 = negate4(alpha);
        d0 = _mm_add_ps(one, alpha);
        d1 = _mm_mul_ps(minus_two, c);
        d2 = _mm_sub_ps(one, alpha);
        break;
    case Notch:
        n0 = one;
        n1 = _mm_mul_ps(minus_two, c);
        n2 = one;
        d0 = _mm_add_ps(one, alpha);
        d1 = n1;
        d2 = _mm_sub_ps(one, alpha);
        break;
    case Peak: {
        // At the centre the gain is A², which is why A is 10^(gain / 40). With A = 1 numerator and
        // denominator coincide and the filter is flat.
        const __m128 alpha_over_a = _mm_div_ps(alpha, A);
        const __m128 alpha_a = _mm_mul_ps(alpha, A);
        n0 = _mm_add_ps(one, alpha_a);
        n1 = _mm_mul_ps(minus_two, c);
        n2 = _mm_sub_ps(one, alpha_a);
        d0 = _mm_add_ps(one, alpha_over_a);
        d1 = n1;
        d2 = _mm_sub_ps(one, alpha_over_a);
        break;
    }
    default: {
        const __m128 beta = _mm_mul_ps(_mm_sqrt_ps(_mm_mul_ps(two, A)), s);
        const __m128 ap1 = _mm_add_ps(A, one), am1 = _mm_sub_ps(A, one);
        if (filter_type == LowShelf) {
            // The low shelf has gain A² at DC and 1 at Nyquist.
            const __m128 num = _mm_sub_ps(ap1, _mm_mul_ps(am1, c));
            const __m128 den = _mm_add_ps(ap1, _mm_mul_ps(am1, c));
            n0 = _mm_mul_ps(A, _mm_add_ps(num, beta));
            n1 = _mm_mul_ps(_mm_mul_ps(two, A), _mm_sub_ps(am1, _mm_mul_ps(ap1, c)));
            n2 = _mm_mul_ps(A, _mm_sub_ps(num, beta));
            d0 = _mm_add_ps(den, beta);
            d1 = _mm_mul_ps(minus_two, _mm_add_ps(am1, _mm_mul_ps(ap1, c)));
            d2 = _mm_sub_ps(den, beta);
        } else {
            // Mirror of the low shelf: the terms in c change sign, so A² falls at Nyquist and 1 at
            // DC.
            const __m128 num = _mm_add_ps(ap1, _mm_mul_ps(am1, c));
            const __m128 den = _mm_sub_ps(ap1, _mm_mul_ps(am1, c));
            n0 = _mm_mul_ps(A, _mm_add_ps(num, beta));
            n1 = _mm_mul_ps(_mm_mul_ps(minus_two, A), _mm_add_ps(am1, _mm_mul_ps(ap1, c)));
            n2 = _mm_mul_ps(A, _mm_sub_ps(num, beta));
            d0 = _mm_add_ps(den, beta);
            d1 = _mm_mul_ps(two, _mm_sub_ps(am1, _mm_mul_ps(ap1, c)));
            d2 = _mm_sub_ps(den, beta);
        }
        break;
    }
    }

    // One reciprocal, then products: dividing each term by d0 could round differently and break
    // the bit-for-bit match with the scalar design.
    __m128 g = _mm_div_ps(one, d0);
    // zeroOrSubnormal by lane: an all-zero exponent field clears g. This happens once d0 exceeds
    // 2^126, about 8.5e37.
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(g), _mm_set1_epi32(0x7F800000));
    g = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(exponent, _mm_setzero_si128())), g);
    // The last two keep the denominator's sign, so a recursion using them subtracts b1 and b2.
    return {_mm_mul_ps(n0, g), _mm_mul_ps(n1, g), _mm_mul_ps(n2, g), _mm_mul_ps(d1, g), _mm_mul_ps(d2, g)};
}

}  // namespace biquad::detail
