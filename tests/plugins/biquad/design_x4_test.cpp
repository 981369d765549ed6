// The four-lane design must give exactly the coefficients of the one-at-a-time design.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "design_lanes.h"
#include "fp_guard.h"

namespace {

using biquad::Coefficients;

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
    return {1000.0f, 20.0f, 0.0f, -5.0f, 22049.0f, 22050.0f, 30000.0f, 21990.0f, 1e-9f, 7.5f, 440.0f, 13.75f,
            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
}
std::vector<float> bandwidths() { return {1.0f, 0.0f, -1.0f, 3.0f, 20.0f, 25.0f, 1e-7f, 0.01f, std::numeric_limits<float>::quiet_NaN()}; }
std::vector<float> gains()
{
    // -40.05 and -55.55 dB lie below entry 0, where the position steps down to the entry below it.
    return {0.0f, 6.0f, -6.0f, 39.9f, -40.0f, -40.05f, -55.55f, 45.0f, -130.0f, 130.0f, std::numeric_limits<float>::quiet_NaN()};
}

void expectLanesMatch(const biquad::Tables& tables, const biquad::DesignRate& rate, int type)
{
    std::vector<float> f, b, g;
    for (float x : frequencies())
        for (float y : bandwidths())
            for (float z : gains()) f.push_back(x), b.push_back(y), g.push_back(z);
    while (f.size() % 4) f.push_back(1000.0f), b.push_back(1.0f), g.push_back(0.0f);
    for (size_t i = 0; i < f.size(); i += 4) {
        biquad::CoefficientLanes<biquad::lanes::Float4> v;
        biquad::detail::design<biquad::lanes::Float4>(tables, rate, type, _mm_loadu_ps(&f[i]), _mm_loadu_ps(&b[i]),
                                                      _mm_loadu_ps(&g[i]), v);
        alignas(16) float lanes[5][4];
        _mm_store_ps(lanes[0], v.a0.v);
        _mm_store_ps(lanes[1], v.a1.v);
        _mm_store_ps(lanes[2], v.a2.v);
        _mm_store_ps(lanes[3], v.b1.v);
        _mm_store_ps(lanes[4], v.b2.v);
        for (int l = 0; l < 4; ++l) {
            Coefficients one;
            biquad::detail::design<float>(tables, rate, type, f[i + l], b[i + l], g[i + l], one);
            const Coefficients four{lanes[0][l], lanes[1][l], lanes[2][l], lanes[3][l], lanes[4][l]};
            ASSERT_TRUE(identical(one, four)) << "type " << type << " f " << f[i + l] << " b " << b[i + l] << " g " << g[i + l];
        }
    }
}

TEST(DesignFourLanes, EveryLaneIsTheSingleDesignBitForBit)
{
    // Nonsense rates too: they put w0 outside [0, π), where both forms take the nearer end.
    for (float sample_rate : {44100.0f, 48000.0f, 8000.0f, 0.0f, -44100.0f, 1.5f}) {
        const auto tables = biquad::tablesFor(sample_rate);
        ASSERT_TRUE(tables);
        const biquad::DesignRate rate = biquad::designRate(sample_rate);
        for (int type = biquad::LowPass; type <= biquad::HighShelf; ++type) {
            expectLanesMatch(*tables, rate, type);
            biquad_test::Truncating truncating;
            expectLanesMatch(*tables, rate, type);
        }
    }
}

}  // namespace
