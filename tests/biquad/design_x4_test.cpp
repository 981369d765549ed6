// The four-lane design must give exactly the coefficients of the one-at-a-time design,
// and Fast Modulation's grouping must give exactly the samples of testing, designing
// and filtering one sample at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "biquad_step.h"
#include "design_x4.h"
#include "harness.h"
#include "platform/fp_mode.h"

namespace {

using biquad::Coefficients;

// Comparing the raw bits lets a NaN equal the same NaN and tells -0 from +0, neither of which ==
// on floats would do.
uint32_t bits(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

bool identical(const Coefficients& a, const Coefficients& b)
{
    return bits(a.a0) == bits(b.a0) && bits(a.a1) == bits(b.a1) && bits(a.a2) == bits(b.a2) &&
           bits(a.b1) == bits(b.b1) && bits(a.b2) == bits(b.b2);
}

// Parameters that take every branch of the design: ordinary values, the range limits,
// zero, negatives, non-finite values, a sine of zero, huge and tiny gains.
std::vector<float> frequencies()
{
    // The list serves every tested rate, so a value's place against half the rate shifts: 22050 is
    // exactly half of 44100, lies below half of 48000 and far above half of 8000.
    return {1000.0f, 20.0f, 0.0f, -5.0f, 22049.0f, 22050.0f, 30000.0f, 21990.0f, 1e-9f, 7.5f, 440.0f, 13.75f,
            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
}
std::vector<float> bandwidths() { return {1.0f, 0.0f, -1.0f, 3.0f, 20.0f, 25.0f, 1e-7f, 0.01f, std::numeric_limits<float>::quiet_NaN()}; }
std::vector<float> gains() { return {0.0f, 6.0f, -6.0f, 39.9f, -40.0f, 45.0f, -130.0f, 130.0f, std::numeric_limits<float>::quiet_NaN()}; }

void expectLanesMatch(const biquad::Tables& tables, const biquad::DesignRate& rate, int type)
{
    // The full product is 15 * 9 * 9 = 1215 triples. That leaves three over after groups of four,
    // so one ordinary triple is added and the last load stays inside the vectors. As each list has
    // an odd length, a given value lands in different lanes from group to group.
    std::vector<float> f, b, g;
    for (float x : frequencies())
        for (float y : bandwidths())
            for (float z : gains()) f.push_back(x), b.push_back(y), g.push_back(z);
    while (f.size() % 4) f.push_back(1000.0f), b.push_back(1.0f), g.push_back(0.0f);
    for (size_t i = 0; i < f.size(); i += 4) {
        const biquad::detail::Coefficients4 v = biquad::detail::design4(tables, rate, type, _mm_loadu_ps(&f[i]),
                                                                        _mm_loadu_ps(&b[i]), _mm_loadu_ps(&g[i]));
        // _mm_store_ps needs a 16-byte aligned address and may fault without it. The loads above
        // use the unaligned form, so the vectors need no such care.
        alignas(16) float lanes[5][4];
        _mm_store_ps(lanes[0], v.a0);
        _mm_store_ps(lanes[1], v.a1);
        _mm_store_ps(lanes[2], v.a2);
        _mm_store_ps(lanes[3], v.b1);
        _mm_store_ps(lanes[4], v.b2);
        for (int l = 0; l < 4; ++l) {
            Coefficients one;
            // The single design runs in whatever rounding mode the caller has set, the same one
            // design4 has just used; a comparison across two modes would prove nothing.
            biquad::detail::design(tables, rate, type, f[i + l], b[i + l], g[i + l], one);
            const Coefficients four{lanes[0][l], lanes[1][l], lanes[2][l], lanes[3][l], lanes[4][l]};
            ASSERT_TRUE(identical(one, four)) << "type " << type << " f " << f[i + l] << " b " << b[i + l] << " g " << g[i + l];
        }
    }
}

TEST(DesignFourLanes, EveryLaneIsTheSingleDesignBitForBit)
{
    for (float sample_rate : {44100.0f, 48000.0f, 8000.0f}) {
        const auto tables = biquad::tablesFor(sample_rate);
        ASSERT_TRUE(tables);
        const biquad::DesignRate rate = biquad::designRate(sample_rate);
        for (int type = biquad::LowPass; type <= biquad::HighShelf; ++type) {
            expectLanesMatch(*tables, rate, type);
            // The guard lives to the end of the loop body, so the first comparison runs in the
            // thread's own mode, the second one truncating, and the next type begins in the
            // thread's mode again.
            platform::DesignFpMode truncating;
            expectLanesMatch(*tables, rate, type);
        }
    }
}

// Fast Modulation through the module against the plain rule: for every sample, test
// the parameters against the last design's, redesign if they differ, filter.
TEST(FastModulationGrouping, SamplesMatchOneSampleAtATime)
{
    using biquad_test::Harness;
    constexpr int32_t kBlock = 61;  // not a multiple of four: groups end inside calls
    // The braces turn the enumerators into int, so that the list has a single element type; Custom
    // + 1 is an int already.
    for (int type : {int{biquad::LowPass}, int{biquad::Peak}, int{biquad::HighShelf}, biquad::Custom + 1}) {
        for (int volts : {0, 1}) {
            Harness h(44100.0f, kBlock);
            h.status(biquad::kPinFilterType, PinChangedOnce, type);
            // Mode 1 is matched in the reference below by the volts conversions, mode 0 by a plain
            // factor of ten.
            h.status(biquad::kPinInputMode, PinChangedOnce, volts);
            h.status(biquad::kPinQuality, PinChangedOnce, 1);
            h.stream(0);
            // Only inputs 0 and 1 are set streaming. Inputs 2 and 3 change between samples as
            // well, and the reference follows those changes too.
            h.stream(1);

            const auto tables = biquad::tablesFor(44100.0f);
            const biquad::DesignRate rate = biquad::designRate(44100.0f);
            // The reference starts from the module's own coefficients, so anything a design call
            // leaves untouched begins equal on both sides.
            Coefficients c = h.module->coefficients();
            biquad::FilterState state{};
            float lf = 0, lb = 0, lg = 0;
            // Forces a design at the very first sample, even if its parameters happen to equal the
            // zeros in lf, lb and lg. That design is counted too.
            bool first = true;
            int64_t redesigns = 0;
            uint32_t seed = 7;
            auto next = [&] {
                // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every
                // machine. The shift drops the low bits, which repeat with short periods in a
                // generator of this kind.
                seed = seed * 1664525u + 1013904223u;
                return seed >> 8;
            };
            for (int call = 0; call < 12; ++call) {
                // Calls of several lengths, parameters that hold, step, repeat and go NaN.
                const int32_t frames = 1 + static_cast<int32_t>(next() % kBlock);
                for (int32_t j = 0; j < frames; ++j) {
                    const uint32_t r = next();
                    h.pin(0)[j] = static_cast<float>(r % 2001) / 1000.0f - 1.0f;
                    float& f = h.pin(1)[j];
                    // When the two low bits of r are zero the previous value is repeated, which
                    // gives runs with nothing to redesign; j > 0 keeps the index inside the block.
                    // Otherwise the value is one of 0 to 99.9 in steps of 0.1.
                    f = (r & 3) == 0 && j > 0 ? h.pin(1)[j - 1] : static_cast<float>(next() % 1000) * 0.1f;
                    // A NaN is unequal to everything, itself included, so the reference redesigns
                    // at this sample and again at the one after it, even if that one repeats the
                    // NaN.
                    if (r % 97 == 0) f = std::numeric_limits<float>::quiet_NaN();
                    h.pin(2)[j] = (r & 16) ? 0.1f : 0.2f;
                    h.pin(3)[j] = (r & 32) ? 0.6f : -0.3f;
                }
                h.process(frames);
                const auto out = h.output(frames);
                // Made only after h.process has returned: the module is entered in the thread's
                // own mode, while the reference's designs and filter steps below run truncating.
                platform::DesignFpMode truncating;
                for (int32_t j = 0; j < frames; ++j) {
                    const float f = h.pin(1)[j], b = h.pin(2)[j], g = h.pin(3)[j];
                    if (first || f != lf || b != lb || g != lg) {
                        first = false;
                        lf = f, lb = b, lg = g;
                        ++redesigns;
                        if (volts)
                            biquad::design_coefficients(*tables, rate, type, biquad::volts_to_hz(*tables, f),
                                                        biquad::volts_to_octaves(b), biquad::volts_to_db(*tables, g), c);
                        else
                            biquad::design_coefficients(*tables, rate, type, 10.0f * f, 10.0f * b, 10.0f * g, c);
                    }
                    // The filter state carries over from call to call, so one wrong sample would
                    // usually spoil the ones after it as well.
                    const float expected = biquad::biquad_step(c, state, h.pin(0)[j]);
                    ASSERT_EQ(bits(out[static_cast<size_t>(j)]), bits(expected))
                        << "type " << type << " volts " << volts << " call " << call << " sample " << j;
                }
            }
            // Equal samples alone would not show a design repeated needlessly with the same
            // parameters; the count does.
            EXPECT_EQ(h.module->redesignCount(), redesigns);
            EXPECT_TRUE(identical(h.module->coefficients(), c));
        }
    }
}

}  // namespace
