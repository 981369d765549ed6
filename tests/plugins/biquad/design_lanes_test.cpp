// Every lane of the four-, eight- and sixteen-lane designs must give exactly the
// coefficients of the one-at-a-time design, under the thread's own rounding and under
// the design's truncating word.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "biquad/dsp/design_lanes.h"
#include "fp_guard.h"
#include "support/bits.h"
#include "support/random.h"

namespace {

using biquad::Coefficients;
using test_support::bits;

// Compares bit patterns, not values: `==` would accept 0 against -0 and would fail two equal NaNs,
// so neither the sign of a zero nor a NaN can blur the result.
bool identical(const Coefficients& a, const Coefficients& b)
{
    return bits(a.a0) == bits(b.a0) && bits(a.a1) == bits(b.a1) && bits(a.a2) == bits(b.a2) &&
           bits(a.b1) == bits(b.b1) && bits(a.b2) == bits(b.b2);
}

// Parameters that take every branch of the design: ordinary values, the range limits,
// zero, negatives, non-finite values, a sine of zero, huge and tiny gains.
std::vector<float> frequencies()
{
    // At 44.1 kHz the values surround Nyquist (22050 Hz) and the 22049 Hz that replaces anything
    // not below it. 21990 Hz gives w0 = 3.133, so the cosine's position is 313.30 + 157.08 =
    // 470.38, past entry 470. 1e-9 Hz is positive and therefore not replaced, although it is
    // smaller than the 1e-6 that stands in for zero.
    return {1000.0f, 20.0f, 0.0f, -5.0f, 22049.0f, 22050.0f, 30000.0f, 21990.0f, 1e-9f, 7.5f, 440.0f, 13.75f,
            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
}
// 20 octaves is the upper limit and 25 lies beyond it; 0, -1 and NaN are the values replaced by
// 1e-6, while 1e-7 is positive and passes as it is.
std::vector<float> bandwidths() { return {1.0f, 0.0f, -1.0f, 3.0f, 20.0f, 25.0f, 1e-7f, 0.01f, std::numeric_limits<float>::quiet_NaN()}; }
// ±130 dB lie past the ±120 dB where the gain table stops. -40.05 dB has position -0.5, which
// plain truncation would turn into entry 0 with a negative fraction.
std::vector<float> gains()
{
    // -40.05 and -55.55 dB lie below entry 0, where the position steps down to the entry below it.
    return {0.0f, 6.0f, -6.0f, 39.9f, -40.0f, -40.05f, -55.55f, 45.0f, -130.0f, 130.0f, std::numeric_limits<float>::quiet_NaN()};
}

// One design of `Width` lanes from three arrays, its five coefficients written lane by
// lane into out[0 .. 5·Width).
using DesignOf = void (*)(const biquad::Tables&, const biquad::DesignRate&, int, const float*, const float*,
                          const float*, float*);

// Runs the shared design template for one lane type; `load` and `store` hide how that type meets
// memory. The output is grouped by coefficient, not by lane: with width 4, a1 of lane 2 lands in
// out[6]. `width` must equal the lane count of `Sample`, or the five groups overlap or leave gaps.
// Forced inlining places this body inside the caller, which matters for the AVX2 callers because
// the template has no target attribute of its own.
template <class Sample, class Load, class Store>
[[gnu::always_inline]] inline void designWith(const biquad::Tables& tables, const biquad::DesignRate& rate, int type,
                                              const float* f, const float* b, const float* g, float* out, Load load,
                                              Store store, int width)
{
    biquad::CoefficientLanes<Sample> v{};  // a design leaves it unwritten for an undesigned type
    biquad::detail::design<Sample>(tables, rate, type, load(f), load(b), load(g), v);
    store(out, v.a0), store(out + width, v.a1), store(out + 2 * width, v.a2), store(out + 3 * width, v.b1),
        store(out + 4 * width, v.b2);
}

// The unaligned load and store are needed because callers pass pointers into ordinary float
// vectors, which promise no 16-byte alignment here.
void designFour(const biquad::Tables& t, const biquad::DesignRate& r, int type, const float* f, const float* b,
                const float* g, float* out)
{
    designWith<biquad::lanes::Float4>(
        t, r, type, f, b, g, out, [](const float* p) { return biquad::lanes::Float4(_mm_loadu_ps(p)); },
        [](float* p, biquad::lanes::Float4 v) { _mm_storeu_ps(p, v.v); }, 4);
}

#if BIQUAD_EIGHT_LANES
// Call this only after the processor check in laneSets(). A lambda is a function of its own, so
// each one carries BIQUAD_AVX2 too; `flatten` asks for the whole call tree to be inlined here.
BIQUAD_AVX2 __attribute__((flatten)) void designEight(const biquad::Tables& t, const biquad::DesignRate& r, int type,
                                                      const float* f, const float* b, const float* g, float* out)
{
    designWith<biquad::lanes::Float8>(
        t, r, type, f, b, g, out,
        [](const float* p) BIQUAD_AVX2 { return biquad::lanes::Float8(_mm_loadu_ps(p), _mm_loadu_ps(p + 4)); },
        [](float* p, biquad::lanes::Float8 v) BIQUAD_AVX2 {
            // Lanes 0 to 3 live in `lo` and 4 to 7 in `hi`, the same order the load used; swapping
            // either side alone would compare the wrong lanes.
            _mm_storeu_ps(p, v.lo);
            _mm_storeu_ps(p + 4, v.hi);
        },
        8);
}

BIQUAD_AVX2 __attribute__((flatten)) void designSixteen(const biquad::Tables& t, const biquad::DesignRate& r, int type,
                                                        const float* f, const float* b, const float* g, float* out)
{
    designWith<biquad::lanes::Float16>(
        t, r, type, f, b, g, out,
        [](const float* p) BIQUAD_AVX2 {
            // Sixteen lanes are two Float8 halves: `a` takes lanes 0 to 7 and `b` lanes 8 to 15,
            // each again split into four and four.
            return biquad::lanes::Float16(biquad::lanes::Float8(_mm_loadu_ps(p), _mm_loadu_ps(p + 4)),
                                          biquad::lanes::Float8(_mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)));
        },
        [](float* p, biquad::lanes::Float16 v) BIQUAD_AVX2 {
            _mm_storeu_ps(p, v.a.lo), _mm_storeu_ps(p + 4, v.a.hi);
            _mm_storeu_ps(p + 8, v.b.lo), _mm_storeu_ps(p + 12, v.b.hi);
        },
        16);
}
#endif

// `width` must be the number of lanes `design` reads and writes, since the callers size their
// buffers from it: `width` floats per input and 5·width for the output.
struct LaneSet {
    int width;
    DesignOf design;
};

// The lane sets this processor runs.
std::vector<LaneSet> laneSets()
{
    std::vector<LaneSet> sets{{4, designFour}};
#if BIQUAD_EIGHT_LANES
    // The macro decides whether the wide designs are compiled, this check whether they may run;
    // without AVX2 only the four-lane design is tested.
    if (__builtin_cpu_supports("avx2")) sets.push_back({8, designEight}), sets.push_back({16, designSixteen});
#endif
    return sets;
}

// Tests the full product of the three lists, 15 · 9 · 11 = 1485 settings. Both forms run under
// whatever rounding the caller has set. A failed ASSERT leaves only this function, so the caller
// goes on to its next type or mode.
void expectLanesMatch(const biquad::Tables& tables, const biquad::DesignRate& rate, int type, const LaneSet& lanes)
{
    std::vector<float> f, b, g;
    // The gain varies fastest. Its list has 11 entries, an odd number, so over the blocks each
    // gain visits every lane position.
    for (float x : frequencies())
        for (float y : bandwidths())
            for (float z : gains()) f.push_back(x), b.push_back(y), g.push_back(z);
    // A block always reads `width` settings, so the arrays are filled up to a multiple of it; 1485
    // becomes 1488, which divides by 4, 8 and 16.
    const auto width = static_cast<size_t>(lanes.width);
    while (f.size() % width) f.push_back(1000.0f), b.push_back(1.0f), g.push_back(0.0f);
    std::vector<float> out(5 * width);
    for (size_t i = 0; i < f.size(); i += width) {
        lanes.design(tables, rate, type, &f[i], &b[i], &g[i], out.data());
        for (size_t l = 0; l < width; ++l) {
            Coefficients one;
            biquad::detail::design<float>(tables, rate, type, f[i + l], b[i + l], g[i + l], one);
            // Collects one lane from the five groups: lane 3 of eight is out[3], out[11], out[19],
            // out[27] and out[35].
            const Coefficients many{out[l], out[width + l], out[2 * width + l], out[3 * width + l], out[4 * width + l]};
            ASSERT_TRUE(identical(one, many)) << lanes.width << " lanes, lane " << l << ": type " << type << " f "
                                              << f[i + l] << " b " << b[i + l] << " g " << g[i + l];
        }
    }
}

// Each lane's parameters drawn at random, every lane different, so that no lane can
// borrow another's result: the mixed paths of the range limits and table ends.
void expectRandomLanesMatch(const biquad::Tables& tables, const biquad::DesignRate& rate, int type,
                            const LaneSet& lanes, uint64_t seed)
{
    test_support::Random r{seed};
    const auto width = static_cast<size_t>(lanes.width);
    const auto fs = frequencies(), bs = bandwidths(), gs = gains();
    std::vector<float> f(width), b(width), g(width), out(5 * width);
    for (int round = 0; round < 200; ++round) {
        for (size_t l = 0; l < width; ++l) {
            // Each lane chooses separately between a listed edge value and a plain draw, so one
            // block can mix clamped and ordinary lanes. Draws reach towards 24000 Hz, beyond
            // Nyquist at 44.1 and 11.025 kHz but not at 96 kHz.
            f[l] = r.chance(4) ? r.pick(fs) : static_cast<float>(r.unit() * 24000.0);
            b[l] = r.chance(4) ? r.pick(bs) : static_cast<float>(r.unit() * 4.0);
            g[l] = r.chance(4) ? r.pick(gs) : static_cast<float>(r.unit() * 90.0 - 45.0);
        }
        lanes.design(tables, rate, type, f.data(), b.data(), g.data(), out.data());
        for (size_t l = 0; l < width; ++l) {
            Coefficients one;
            biquad::detail::design<float>(tables, rate, type, f[l], b[l], g[l], one);
            const Coefficients many{out[l], out[width + l], out[2 * width + l], out[3 * width + l], out[4 * width + l]};
            ASSERT_TRUE(identical(one, many)) << lanes.width << " lanes, lane " << l << ": type " << type << " f "
                                              << f[l] << " b " << b[l] << " g " << g[l];
        }
    }
}

TEST(DesignLanes, EveryLaneIsTheSingleDesignBitForBit)
{
    // Nonsense rates too: they put w0 outside [0, π), where both forms take the nearer end.
    for (const LaneSet& lanes : laneSets()) {
        for (float sample_rate : {44100.0f, 48000.0f, 8000.0f, 0.0f, -44100.0f, 1.5f}) {
            const auto tables = biquad::tablesFor(sample_rate);
            // Stops before `*tables` would dereference a null pointer.
            ASSERT_TRUE(tables);
            const biquad::DesignRate rate = biquad::designRate(sample_rate);
            for (const int type : biquad::kDesignedTypes) {
                expectLanesMatch(*tables, rate, type, lanes);
                // The guard comes after the first call, so that call still runs under the thread's
                // own rounding. It lives to the end of this loop body, and the next type starts
                // without it.
                biquad_test::Truncating truncating;
                expectLanesMatch(*tables, rate, type, lanes);
            }
        }
    }
}

TEST(DesignLanes, RandomLanesAreTheSingleDesignBitForBit)
{
    uint64_t seed = 1;
    for (const LaneSet& lanes : laneSets()) {
        for (float sample_rate : {44100.0f, 96000.0f, 11025.0f}) {
            const auto tables = biquad::tablesFor(sample_rate);
            ASSERT_TRUE(tables);
            const biquad::DesignRate rate = biquad::designRate(sample_rate);
            for (const int type : biquad::kDesignedTypes) {
                // Every call gets a seed of its own, beginning with 2, so the two rounding modes
                // see different settings while a failing run can be repeated exactly.
                expectRandomLanesMatch(*tables, rate, type, lanes, ++seed);
                biquad_test::Truncating truncating;
                expectRandomLanesMatch(*tables, rate, type, lanes, ++seed);
            }
        }
    }
}


}  // namespace
