// The lane types the coefficient design is written over. One lane is a float, worked
// in double; four lanes are four floats in one SSE2 register, worked in four doubles
// in two. Every operation on four lanes gives in each lane exactly what the same
// operation gives on one: the same instruction on the same operands, lane by lane.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "design.h"

namespace biquad::lanes {

// One lane: float, double, bool and int32_t themselves.
inline double widen(float v) { return v; }
inline float narrow(double v) { return static_cast<float>(v); }  // rounds to single precision
inline bool all(bool m) { return m; }
inline bool any(bool m) { return m; }
inline bool both(bool a, bool b) { return a && b; }
inline float select(bool m, float a, float b) { return m ? a : b; }
inline double select(bool m, double a, double b) { return m ? a : b; }
inline int32_t truncate(double v) { return static_cast<int32_t>(v); }  // toward zero
inline double toWide(int32_t i) { return i; }
inline void entryPairs(const float* table, int32_t i, double& low, double& high)
{
    low = table[i];
    high = table[i + 1];
}
inline float flushZeroOrSubnormal(float v) { return zeroOrSubnormal(v) ? 0.0f : v; }
template <typename F>
inline float mapLanes(float v, F f)
{
    return f(v);
}

// Four lanes.
struct Mask4 {
    __m128 m;  // all ones in a lane where the comparison holds
};
struct WideMask4 {
    __m128d lo, hi;  // lanes 0 and 1, lanes 2 and 3
};
struct Float4 {
    Float4() = default;
    Float4(float value) : v(_mm_set1_ps(value)) {}
    Float4(__m128 values) : v(values) {}
    __m128 v;
};
struct Double4 {
    Double4() = default;
    Double4(double value) : lo(_mm_set1_pd(value)), hi(_mm_set1_pd(value)) {}
    Double4(__m128d l, __m128d h) : lo(l), hi(h) {}
    __m128d lo, hi;  // lanes 0 and 1, lanes 2 and 3
};
struct Index4 {
    __m128i lo, hi;  // in the low two 32-bit lanes of each
};

inline bool all(Mask4 m) { return _mm_movemask_ps(m.m) == 0xF; }
inline bool any(Mask4 m) { return _mm_movemask_ps(m.m) != 0; }
inline Mask4 both(Mask4 a, Mask4 b) { return {_mm_and_ps(a.m, b.m)}; }
inline bool all(WideMask4 m) { return (_mm_movemask_pd(m.lo) & _mm_movemask_pd(m.hi)) == 3; }
inline WideMask4 both(WideMask4 a, WideMask4 b) { return {_mm_and_pd(a.lo, b.lo), _mm_and_pd(a.hi, b.hi)}; }

inline Mask4 operator>(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask4 operator<(Float4 a, Float4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask4 operator>=(Float4 a, Float4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline Mask4 operator<=(Float4 a, Float4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline Mask4 operator==(Float4 a, Float4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
inline Float4 operator*(Float4 a, Float4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Float4 operator-(Float4 a) { return {_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }

inline WideMask4 operator>(Double4 a, Double4 b) { return {_mm_cmpgt_pd(a.lo, b.lo), _mm_cmpgt_pd(a.hi, b.hi)}; }
inline WideMask4 operator<(Double4 a, Double4 b) { return {_mm_cmplt_pd(a.lo, b.lo), _mm_cmplt_pd(a.hi, b.hi)}; }
inline Double4 operator+(Double4 a, Double4 b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline Double4 operator-(Double4 a, Double4 b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline Double4 operator*(Double4 a, Double4 b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline Double4 operator/(Double4 a, Double4 b) { return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)}; }
inline Double4 operator-(Double4 a)
{
    const __m128d sign = _mm_set1_pd(-0.0);
    return {_mm_xor_pd(a.lo, sign), _mm_xor_pd(a.hi, sign)};
}
inline Double4 sqrt(Double4 a) { return {_mm_sqrt_pd(a.lo), _mm_sqrt_pd(a.hi)}; }

inline Double4 widen(Float4 a) { return {_mm_cvtps_pd(a.v), _mm_cvtps_pd(_mm_movehl_ps(a.v, a.v))}; }
inline Float4 narrow(Double4 a) { return {_mm_movelh_ps(_mm_cvtpd_ps(a.lo), _mm_cvtpd_ps(a.hi))}; }

inline __m128 blend(__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
inline __m128d blend(__m128d m, __m128d a, __m128d b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
inline Float4 select(Mask4 m, Float4 a, Float4 b) { return {blend(m.m, a.v, b.v)}; }
inline Double4 select(WideMask4 m, Double4 a, Double4 b) { return {blend(m.lo, a.lo, b.lo), blend(m.hi, a.hi, b.hi)}; }
// A float lane mask over double lanes: each 32-bit lane mask doubled to 64 bits.
inline Double4 select(Mask4 m, Double4 a, Double4 b)
{
    return select(WideMask4{_mm_castps_pd(_mm_unpacklo_ps(m.m, m.m)), _mm_castps_pd(_mm_unpackhi_ps(m.m, m.m))}, a, b);
}

inline Index4 truncate(Double4 a) { return {_mm_cvttpd_epi32(a.lo), _mm_cvttpd_epi32(a.hi)}; }  // toward zero
inline Double4 toWide(Index4 i) { return {_mm_cvtepi32_pd(i.lo), _mm_cvtepi32_pd(i.hi)}; }
// Each lane's two neighbouring entries in one 64-bit load, then regrouped.
inline void entryPairs(const float* table, Index4 index, Double4& low, Double4& high)
{
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), _mm_unpacklo_epi64(index.lo, index.hi));
    const __m128 zero = _mm_setzero_ps();
    const __m128 p0 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[0]));
    const __m128 p1 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[1]));
    const __m128 p2 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[2]));
    const __m128 p3 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[3]));
    const __m128 lanes01 = _mm_unpacklo_ps(p0, p1);  // T0[i] T1[i] T0[i+1] T1[i+1]
    const __m128 lanes23 = _mm_unpacklo_ps(p2, p3);
    low = widen(Float4(_mm_movelh_ps(lanes01, lanes23)));
    high = widen(Float4(_mm_movehl_ps(lanes23, lanes01)));
}
inline Float4 flushZeroOrSubnormal(Float4 a)
{
    const __m128i exponent = _mm_and_si128(_mm_castps_si128(a.v), _mm_set1_epi32(0x7F800000));
    return {_mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(exponent, _mm_setzero_si128())), a.v)};
}
// f of each lane; when all four lanes hold the same value, f runs once.
template <typename F>
inline Float4 mapLanes(Float4 a, F f)
{
    alignas(16) float v[4];
    _mm_store_ps(v, a.v);
    if (_mm_movemask_ps(_mm_cmpeq_ps(a.v, _mm_set1_ps(v[0]))) == 0xF) return Float4(f(v[0]));
    return {_mm_setr_ps(f(v[0]), f(v[1]), f(v[2]), f(v[3]))};
}

}  // namespace biquad::lanes
