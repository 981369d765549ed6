// The host's signal sources: what a module sees in its input buffers, and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modhost/portable_math.h"
#include "modhost/sources.h"

using namespace modhost;

namespace {

// Asks sources for samples at absolute frame positions and compares them with values worked out by
// hand. The helper allocates the buffer and passes the start frame on, so a test can begin
// anywhere and check that a source depends on the frame, not on earlier calls. Sources come either
// from the make functions or from parseSource, which turns seconds and hertz into frames at the
// given rate. The last test holds the portable math functions against the C library.
std::vector<float> fill(Source& source, int64_t t0, int32_t n)
{
    std::vector<float> out(static_cast<size_t>(n));
    source.fill(t0, out.data(), n);
    return out;
}

}  // namespace

TEST(Sources, EdgesHoldTheirValueAndReportEachChangeOnce)
{
    // The edges are given out of order; the samples must still change at 3, 5 and 9.
    auto gate = makeEdges(0.0f, {{5, 1.0f}, {3, 0.5f}, {9, 0.0f}});
    EXPECT_FALSE(gate->streaming());
    EXPECT_EQ(fill(*gate, 0, 12), (std::vector<float>{0, 0, 0, 0.5f, 0.5f, 1, 1, 1, 1, 0, 0, 0}));
    // Filled in pieces the samples are the same.
    EXPECT_EQ(fill(*gate, 4, 3), (std::vector<float>{0.5f, 1, 1}));
    std::vector<int64_t> edges;
    gate->edgesIn(3, 10, edges);  // (3, 10): the edge at 3 itself is not inside
    EXPECT_EQ(edges, (std::vector<int64_t>{5, 9}));
}

TEST(Sources, NoiseIsSeededAndPlatformIndependent)
{
    auto a = makeNoise(1, 1.0f), b = makeNoise(1, 1.0f), c = makeNoise(2, 1.0f);
    const auto first = fill(*a, 0, 256);
    EXPECT_EQ(first, fill(*b, 0, 256));
    EXPECT_NE(first, fill(*c, 0, 256));
    // xorshift32 from state 1 gives 0x42021; its top 24 bits scaled to [-1, 1).
    EXPECT_EQ(first[0], static_cast<float>(0x42021 >> 8) / 8388608.0f - 1.0f);
    // The 24 bits give 0 to 2^24 - 1; divided by 2^23, less 1, that includes -1 but stops short of
    // 1.
    for (float v : first) {
        EXPECT_GE(v, -1.0f);
        EXPECT_LT(v, 1.0f);
    }
    EXPECT_TRUE(a->streaming());
}

TEST(Sources, RampReachesItsEndAndHolds)
{
    auto ramp = makeRamp(0.0f, 1.0f, 4);
    EXPECT_EQ(fill(*ramp, 0, 6), (std::vector<float>{0, 0.25f, 0.5f, 0.75f, 1, 1}));
}

TEST(Sources, ImpulseIsOneSample)
{
    auto impulse = makeImpulse(2, 0.5f);
    EXPECT_EQ(fill(*impulse, 0, 4), (std::vector<float>{0, 0, 0.5f, 0}));
    EXPECT_EQ(fill(*impulse, 3, 2), (std::vector<float>{0, 0}));
}

TEST(Sources, SawRisesFromZeroAndFallsOncePerPeriod)
{
    std::string error;
    auto saw = parseSource("saw:1000:0.5", 8000.0, &error);  // 8 samples a period
    ASSERT_TRUE(saw) << error;
    EXPECT_TRUE(saw->streaming());
    // Each sample adds 2 * 0.5 / 8 = 0.125; the fifth would reach 0.5 and wraps to -0.5 instead.
    EXPECT_EQ(fill(*saw, 0, 9), (std::vector<float>{0, 0.125f, 0.25f, 0.375f, -0.5f, -0.375f, -0.25f, -0.125f, 0}));
    // 800003 is 100000 whole periods and 3 samples, so the phase must not have drifted.
    EXPECT_EQ(fill(*saw, 800003, 2), (std::vector<float>{0.375f, -0.5f}));
}

TEST(Sources, DescriptionsAreParsedOrRefused)
{
    std::string error;
    auto constant = parseSource("0.25", 1000.0, &error);
    ASSERT_TRUE(constant);
    EXPECT_EQ(fill(*constant, 7, 2), (std::vector<float>{0.25f, 0.25f}));

    auto gate = parseSource("gate:0.002:1,0.004:0", 1000.0, &error);
    ASSERT_TRUE(gate) << error;
    // At 1000 samples a second, 0.002 s is frame 2 and 0.004 s is frame 4.
    EXPECT_EQ(fill(*gate, 0, 6), (std::vector<float>{0, 0, 1, 1, 0, 0}));

    for (const char* bad : {"", "gate:1", "gate:-1:1", "ramp:1:2", "noise:-3", "sine", "saw", "saw:1e10", "sweep:0:10:1",
                            "wobble", "1.5x", "impulse:a"}) {
        // Cleared each time, or the message of the previous bad text would satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(parseSource(bad, 1000.0, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(PortableMath, AgreesWithTheCLibraryToAFewUnitsInTheLastPlace)
{
    // The host's own sin, exp and log make the test signals the same on every target;
    // they must still be the functions they claim to be.
    for (int i = -20000; i <= 20000; ++i) {
        // The second term adds up to 6000 whole turns either way, which must not change the sine.
        const double turns = i * 0.000731 + (i % 7) * 1e3;
        EXPECT_NEAR(portable::sinTurns(turns), std::sin(2.0 * portable::kPi * (turns - std::nearbyint(turns))), 1e-15)
            << turns;
        const double x = i * 0.0351;
        // Compared as a ratio, since x runs to about 702 either way and the results span hundreds
        // of decimal orders.
        EXPECT_NEAR(portable::exp(x) / std::exp(x), 1.0, 1e-15) << x;
        const double y = std::exp(i * 0.0173);
        EXPECT_NEAR(portable::log(y), std::log(y), 1e-15 * std::max(1.0, std::fabs(std::log(y)))) << y;
    }
    EXPECT_EQ(portable::sinTurns(0.25), 1.0);
    EXPECT_EQ(portable::sinTurns(0.0), 0.0);
    EXPECT_EQ(portable::exp(0.0), 1.0);
    EXPECT_EQ(portable::log(1.0), 0.0);
}
