// The lane types the coefficient design is written over. One lane is a float, worked
// in double; four lanes are four floats in one SSE2 register, worked in four doubles
// in two. Natively on x86-64 there are the AVX2 types as well: eight lanes, eight
// floats in two halves of four worked in eight doubles in two AVX registers, and
// sixteen lanes, two sets of eight. Fast Modulation chooses four, eight or sixteen at
// run time, and an instance starts with sixteen where the processor has AVX2
// (fast_modulation.cpp). Every operation on several lanes gives in each lane exactly
// what the same operation gives on one: the same IEEE operation on the same operands
// under the same control word, lane by lane.
#pragma once

#include <emmintrin.h>

// The functions written over a lane type (the design, the Fast Modulation steps) are
// inlined into their caller at any optimisation: a wide lane type's operations are
// compiled for AVX2 and pass AVX values, so they may only run inside the AVX2 code that
// inlines them. Optimised builds inline them through `flatten` at that AVX2 entry, which
// leaves the compiler its own order; unoptimised builds need the force.
#if defined(__OPTIMIZE__)
#define BIQUAD_LANES_INLINE inline
#else
#define BIQUAD_LANES_INLINE [[gnu::always_inline]] inline
#endif

// The AVX2 lanes, eight and sixteen, natively on x86-64 only; the 32-bit DLL keeps four.
#if defined(__x86_64__) && !defined(_WIN32)
#define BIQUAD_EIGHT_LANES 1
#include <immintrin.h>
#else
#define BIQUAD_EIGHT_LANES 0
#endif

#include <cmath>
#include <cstdint>

#include "biquad/dsp/design.h"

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
// Four lanes' two neighbouring entries, each pair in one 64-bit load at any float
// boundary, regrouped: the first entries in `low`, the second in `high`.
BIQUAD_LANES_INLINE void entryPairFloats(const float* table, __m128i index, __m128& low, __m128& high)
{
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    const __m128 zero = _mm_setzero_ps();
    const __m128 p0 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[0]));
    const __m128 p1 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[1]));
    const __m128 p2 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[2]));
    const __m128 p3 = _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(table + i[3]));
    const __m128 lanes01 = _mm_unpacklo_ps(p0, p1);  // T0[i] T1[i] T0[i+1] T1[i+1]
    const __m128 lanes23 = _mm_unpacklo_ps(p2, p3);
    low = _mm_movelh_ps(lanes01, lanes23);
    high = _mm_movehl_ps(lanes23, lanes01);
}
inline void entryPairs(const float* table, Index4 index, Double4& low, Double4& high)
{
    __m128 first, second;
    entryPairFloats(table, _mm_unpacklo_epi64(index.lo, index.hi), first, second);
    low = widen(Float4(first));
    high = widen(Float4(second));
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

#if BIQUAD_EIGHT_LANES
// Eight lanes. Every function carries the AVX2 target, so that only code chosen at run
// time on a processor that has it (fast_modulation.cpp) ever executes them.
#define BIQUAD_AVX2 __attribute__((target("avx2")))

// Eight floats are kept as two halves of four: the float steps of the design are few,
// and each conversion to and from the doubles, which fill two AVX registers, is then one
// instruction a half with no shuffle on the chain.
struct Mask8 {
    __m128 lo, hi;  // all ones in a lane where the comparison holds
};
struct WideMask8 {
    __m256d lo, hi;  // lanes 0 to 3, lanes 4 to 7
};
struct Float8 {
    Float8() = default;
    BIQUAD_AVX2 Float8(float value) : lo(_mm_set1_ps(value)), hi(_mm_set1_ps(value)) {}
    BIQUAD_AVX2 Float8(__m128 l, __m128 h) : lo(l), hi(h) {}
    __m128 lo, hi;  // lanes 0 to 3, lanes 4 to 7
};
struct Double8 {
    Double8() = default;
    BIQUAD_AVX2 Double8(double value) : lo(_mm256_set1_pd(value)), hi(_mm256_set1_pd(value)) {}
    BIQUAD_AVX2 Double8(__m256d l, __m256d h) : lo(l), hi(h) {}
    __m256d lo, hi;  // lanes 0 to 3, lanes 4 to 7
};
struct Index8 {
    __m128i lo, hi;  // lanes 0 to 3, lanes 4 to 7
};

BIQUAD_AVX2 inline bool all(Mask8 m) { return (_mm_movemask_ps(m.lo) & _mm_movemask_ps(m.hi)) == 0xF; }
BIQUAD_AVX2 inline bool any(Mask8 m) { return (_mm_movemask_ps(m.lo) | _mm_movemask_ps(m.hi)) != 0; }
BIQUAD_AVX2 inline Mask8 both(Mask8 a, Mask8 b) { return {_mm_and_ps(a.lo, b.lo), _mm_and_ps(a.hi, b.hi)}; }
BIQUAD_AVX2 inline bool all(WideMask8 m) { return (_mm256_movemask_pd(m.lo) & _mm256_movemask_pd(m.hi)) == 0xF; }
BIQUAD_AVX2 inline WideMask8 both(WideMask8 a, WideMask8 b)
{
    return {_mm256_and_pd(a.lo, b.lo), _mm256_and_pd(a.hi, b.hi)};
}

BIQUAD_AVX2 inline Mask8 operator>(Float8 a, Float8 b) { return {_mm_cmpgt_ps(a.lo, b.lo), _mm_cmpgt_ps(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Mask8 operator<(Float8 a, Float8 b) { return {_mm_cmplt_ps(a.lo, b.lo), _mm_cmplt_ps(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Mask8 operator>=(Float8 a, Float8 b) { return {_mm_cmpge_ps(a.lo, b.lo), _mm_cmpge_ps(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Mask8 operator<=(Float8 a, Float8 b) { return {_mm_cmple_ps(a.lo, b.lo), _mm_cmple_ps(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Mask8 operator==(Float8 a, Float8 b) { return {_mm_cmpeq_ps(a.lo, b.lo), _mm_cmpeq_ps(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Float8 operator*(Float8 a, Float8 b) { return {_mm_mul_ps(a.lo, b.lo), _mm_mul_ps(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Float8 operator-(Float8 a)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    return {_mm_xor_ps(a.lo, sign), _mm_xor_ps(a.hi, sign)};
}

BIQUAD_AVX2 inline WideMask8 operator>(Double8 a, Double8 b)
{
    return {_mm256_cmp_pd(a.lo, b.lo, _CMP_GT_OS), _mm256_cmp_pd(a.hi, b.hi, _CMP_GT_OS)};
}
BIQUAD_AVX2 inline WideMask8 operator<(Double8 a, Double8 b)
{
    return {_mm256_cmp_pd(a.lo, b.lo, _CMP_LT_OS), _mm256_cmp_pd(a.hi, b.hi, _CMP_LT_OS)};
}
BIQUAD_AVX2 inline Double8 operator+(Double8 a, Double8 b) { return {_mm256_add_pd(a.lo, b.lo), _mm256_add_pd(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Double8 operator-(Double8 a, Double8 b) { return {_mm256_sub_pd(a.lo, b.lo), _mm256_sub_pd(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Double8 operator*(Double8 a, Double8 b) { return {_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Double8 operator/(Double8 a, Double8 b) { return {_mm256_div_pd(a.lo, b.lo), _mm256_div_pd(a.hi, b.hi)}; }
BIQUAD_AVX2 inline Double8 operator-(Double8 a)
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    return {_mm256_xor_pd(a.lo, sign), _mm256_xor_pd(a.hi, sign)};
}
BIQUAD_AVX2 inline Double8 sqrt(Double8 a) { return {_mm256_sqrt_pd(a.lo), _mm256_sqrt_pd(a.hi)}; }

BIQUAD_AVX2 inline Double8 widen(Float8 a) { return {_mm256_cvtps_pd(a.lo), _mm256_cvtps_pd(a.hi)}; }
BIQUAD_AVX2 inline Float8 narrow(Double8 a) { return {_mm256_cvtpd_ps(a.lo), _mm256_cvtpd_ps(a.hi)}; }

BIQUAD_AVX2 inline Float8 select(Mask8 m, Float8 a, Float8 b)
{
    return {_mm_blendv_ps(b.lo, a.lo, m.lo), _mm_blendv_ps(b.hi, a.hi, m.hi)};
}
BIQUAD_AVX2 inline Double8 select(WideMask8 m, Double8 a, Double8 b)
{
    return {_mm256_blendv_pd(b.lo, a.lo, m.lo), _mm256_blendv_pd(b.hi, a.hi, m.hi)};
}
// A float lane mask over double lanes: each 32-bit lane mask sign-extended to 64 bits.
BIQUAD_AVX2 inline Double8 select(Mask8 m, Double8 a, Double8 b)
{
    const __m256d lo = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(m.lo)));
    const __m256d hi = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_castps_si128(m.hi)));
    return select(WideMask8{lo, hi}, a, b);
}

BIQUAD_AVX2 inline Index8 truncate(Double8 a) { return {_mm256_cvttpd_epi32(a.lo), _mm256_cvttpd_epi32(a.hi)}; }  // toward zero
BIQUAD_AVX2 inline Double8 toWide(Index8 i) { return {_mm256_cvtepi32_pd(i.lo), _mm256_cvtepi32_pd(i.hi)}; }
// Each lane's two neighbouring entries, four lanes at a time as the four-lane form loads them.
BIQUAD_AVX2 inline void entryPairs4(const float* table, __m128i index, __m256d& low, __m256d& high)
{
    __m128 first, second;
    entryPairFloats(table, index, first, second);
    low = _mm256_cvtps_pd(first);
    high = _mm256_cvtps_pd(second);
}
BIQUAD_AVX2 inline void entryPairs(const float* table, Index8 index, Double8& low, Double8& high)
{
    entryPairs4(table, index.lo, low.lo, high.lo);
    entryPairs4(table, index.hi, low.hi, high.hi);
}
BIQUAD_AVX2 inline Float8 flushZeroOrSubnormal(Float8 a) { return {flushZeroOrSubnormal(Float4(a.lo)).v, flushZeroOrSubnormal(Float4(a.hi)).v}; }
// f of each lane; when all eight lanes hold the same value, f runs once.
template <typename F>
BIQUAD_AVX2 inline Float8 mapLanes(Float8 a, F f)
{
    alignas(16) float v[8];
    _mm_store_ps(v, a.lo);
    _mm_store_ps(v + 4, a.hi);
    if (all(a == Float8(v[0]))) return Float8(f(v[0]));
    return {_mm_setr_ps(f(v[0]), f(v[1]), f(v[2]), f(v[3])), _mm_setr_ps(f(v[4]), f(v[5]), f(v[6]), f(v[7]))};
}

// Sixteen lanes: two sets of eight, every operation applied to both, lane by lane as on
// eight. The two designs are independent chains of look-ups and divisions, so each runs
// in the other's shadow.
template <typename T>
struct Two {
    Two() = default;
    template <typename V>
    BIQUAD_AVX2 Two(V value) : a(value), b(value) {}
    BIQUAD_AVX2 Two(T first, T second) : a(first), b(second) {}
    T a, b;
};
template <typename T>
BIQUAD_AVX2 inline bool all(Two<T> m) { return all(m.a) && all(m.b); }
template <typename T>
BIQUAD_AVX2 inline bool any(Two<T> m) { return any(m.a) || any(m.b); }
template <typename T>
BIQUAD_AVX2 inline auto both(Two<T> x, Two<T> y) { return Two<decltype(both(x.a, y.a))>{both(x.a, y.a), both(x.b, y.b)}; }
#define BIQUAD_TWO_BINARY(op)                                                              \
    template <typename T>                                                                  \
    BIQUAD_AVX2 inline auto operator op(Two<T> x, Two<T> y)                                \
    {                                                                                      \
        return Two<decltype(x.a op y.a)>{x.a op y.a, x.b op y.b};                          \
    }
BIQUAD_TWO_BINARY(>)
BIQUAD_TWO_BINARY(<)
BIQUAD_TWO_BINARY(>=)
BIQUAD_TWO_BINARY(<=)
BIQUAD_TWO_BINARY(==)
BIQUAD_TWO_BINARY(+)
BIQUAD_TWO_BINARY(-)
BIQUAD_TWO_BINARY(*)
BIQUAD_TWO_BINARY(/)
#undef BIQUAD_TWO_BINARY
template <typename T>
BIQUAD_AVX2 inline Two<T> operator-(Two<T> x) { return {-x.a, -x.b}; }
template <typename T>
BIQUAD_AVX2 inline Two<T> sqrt(Two<T> x) { return {sqrt(x.a), sqrt(x.b)}; }
template <typename T>
BIQUAD_AVX2 inline auto widen(Two<T> x) { return Two<decltype(widen(x.a))>{widen(x.a), widen(x.b)}; }
template <typename T>
BIQUAD_AVX2 inline auto narrow(Two<T> x) { return Two<decltype(narrow(x.a))>{narrow(x.a), narrow(x.b)}; }
template <typename M, typename T>
BIQUAD_AVX2 inline Two<T> select(Two<M> m, Two<T> x, Two<T> y) { return {select(m.a, x.a, y.a), select(m.b, x.b, y.b)}; }
template <typename T>
BIQUAD_AVX2 inline auto truncate(Two<T> x) { return Two<decltype(truncate(x.a))>{truncate(x.a), truncate(x.b)}; }
template <typename T>
BIQUAD_AVX2 inline auto toWide(Two<T> i) { return Two<decltype(toWide(i.a))>{toWide(i.a), toWide(i.b)}; }
template <typename I, typename W>
BIQUAD_AVX2 inline void entryPairs(const float* table, Two<I> index, Two<W>& low, Two<W>& high)
{
    entryPairs(table, index.a, low.a, high.a);
    entryPairs(table, index.b, low.b, high.b);
}
template <typename T>
BIQUAD_AVX2 inline Two<T> flushZeroOrSubnormal(Two<T> x) { return {flushZeroOrSubnormal(x.a), flushZeroOrSubnormal(x.b)}; }
template <typename T, typename F>
BIQUAD_AVX2 inline Two<T> mapLanes(Two<T> x, F f) { return {mapLanes(x.a, f), mapLanes(x.b, f)}; }
using Float16 = Two<Float8>;
#endif

}  // namespace biquad::lanes
