// The time ticks a paint draws: the bounded walk over the area's columns gives the same
// pixels as the rule taken tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "support/random.h"
#include "velmora/editor/time_ticks.h"

namespace {

using velmora::TimeTick;
using velmora::TimeTicks;

// Column -> longest tick, within columns 0 ... W and the visible ones: what the ticks
// paint there.
std::map<int32_t, int32_t> plainPixels(const TimeTicks& ticks, int32_t width, int32_t first = INT32_MIN,
                                       int32_t last = INT32_MAX)
{
    std::map<int32_t, int32_t> out;
    ticks.eachPlain([&](const TimeTick& t) {
        if (t.x >= 0 && t.x <= width && t.x >= first && t.x <= last) out[t.x] = std::max(out[t.x], t.length_px);
    });
    return out;
}

std::vector<TimeTick> walked(const TimeTicks& ticks, int32_t first = INT32_MIN, int32_t last = INT32_MAX)
{
    std::vector<TimeTick> out;
    ticks.eachInArea([&](const TimeTick& t) { out.push_back(t); }, first, last);
    return out;
}

void expectSamePixels(int32_t width, float zoom, float scroll, int32_t first = INT32_MIN, int32_t last = INT32_MAX)
{
    const TimeTicks ticks(width, zoom, scroll);
    const std::map<int32_t, int32_t> plain = plainPixels(ticks, width, first, last);
    const std::vector<TimeTick> fast = walked(ticks, first, last);
    SCOPED_TRACE(::testing::Message() << width << " " << zoom << " " << scroll << " columns " << first << " to " << last);
    ASSERT_EQ(fast.size(), plain.size());
    auto p = plain.begin();
    for (const TimeTick& t : fast) {
        ASSERT_EQ(t.x, p->first);
        ASSERT_EQ(t.length_px, p->second) << " at " << t.x;
        ++p;
    }
}

TEST(TimeTicks, EveryTenUnitsWithSecondsLongerAndShortOnesFromZoomOneTenth)
{
    // 200 wide at zoom 1: d = 10 i, so ticks at 1, 21 ... 181; the second at 201 lies
    // right of the area.
    std::vector<TimeTick> ticks = walked(TimeTicks(200, 1.0f, 0.0f));
    ASSERT_EQ(ticks.size(), 10u);
    EXPECT_EQ(ticks[0].x, 1);
    EXPECT_EQ(ticks[0].length_px, 6);
    EXPECT_EQ(ticks[1].x, 21);
    EXPECT_EQ(ticks[1].length_px, 3);
    EXPECT_EQ(ticks[9].x, 181);
    // Scrolled by 15.5: trunc(10 i - 15.5) + 1.
    ticks = walked(TimeTicks(200, 1.0f, 15.5f));
    EXPECT_EQ(ticks[0].x, 5);
    EXPECT_EQ(ticks.back().x, 185);
    // Below zoom 0.1 the seconds alone: 400 wide at 0.05, d = i, every 20 columns.
    ticks = walked(TimeTicks(400, 0.05f, 0.0f));
    ASSERT_EQ(ticks.size(), 20u);
    for (size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].x, static_cast<int32_t>(20 * k + 1));
        EXPECT_EQ(ticks[k].length_px, 6);
    }
    EXPECT_EQ(walked(TimeTicks(400, 0.1f, 0.0f))[1].length_px, 3);
}

TEST(TimeTicks, TheWalkPaintsWhatTheRulePaints)
{
    test_support::Random rng{20260};
    for (int n = 0; n < 1000; ++n) {
        const int32_t width = 1 + rng.below(rng.chance(4) ? 20 : 900);
        // Zoom log-uniform over 1e-3 ... 1e3 and the boundary 0.1; the rule's tick count
        // W / z stays small enough to walk tick by tick.
        float zoom = static_cast<float>(std::pow(10.0, rng.unit() * 6.0 - 3.0));
        if (rng.chance(10)) zoom = 0.1f;
        if (static_cast<double>(width) / zoom > 2e5) zoom = static_cast<float>(width / 2e5);
        float scroll = static_cast<float>(rng.unit() * 4000.0 - 1000.0);
        if (rng.chance(3)) scroll = std::floor(scroll);
        if (rng.chance(5)) scroll = 0.0f;
        expectSamePixels(width, zoom, scroll);
        // Only the columns a device context shows: the same pixels there.
        const int32_t first = rng.below(width + 2) - 1;
        expectSamePixels(width, zoom, scroll, first, first + rng.below(width + 2));
    }
}

TEST(TimeTicks, AWindowFarWiderThanItsSurfaceCostsOnlyTheSurfacesColumns)
{
    // A host may claim any width: at this zoom the seconds of the widest one fall on
    // every column of two billion, yet a surface 64 wide is walked alone.
    const TimeTicks ticks(INT32_MAX, 4.66e-10f, 0.0f);
    const std::vector<TimeTick> shown = walked(ticks, 0, 63);
    ASSERT_EQ(shown.size(), 63u);
    for (size_t k = 0; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k].x, static_cast<int32_t>(k + 1));
        EXPECT_EQ(shown[k].length_px, 6);
    }
    // Columns the context does not show get nothing: left of them, right, or none at all.
    EXPECT_TRUE(walked(TimeTicks(800, 1.0f, 0.0f), 801, 900).empty());
    EXPECT_TRUE(walked(TimeTicks(800, 1.0f, 0.0f), 10, 9).empty());
    const std::vector<TimeTick> one = walked(TimeTicks(800, 1.0f, 0.0f), 80, 90);  // ticks at 1, 81, 161 ...
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x, 81);
}

TEST(TimeTicks, AZoomNearZeroCostsAtMostOneTickPerColumn)
{
    // The rule would take 2^30 ticks here; every one lands on column 1.
    std::vector<TimeTick> ticks = walked(TimeTicks(800, 1e-30f, 0.0f));
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].x, 1);
    EXPECT_EQ(ticks[0].length_px, 6);
    // Seconds half a column apart fill every column of the area.
    ticks = walked(TimeTicks(500, 0.001f, 0.0f));
    ASSERT_EQ(ticks.size(), 500u);
    EXPECT_EQ(ticks.front().x, 1);
    EXPECT_EQ(ticks.back().x, 500);
    // Scrolled far right of every tick, or the widest area at a denormal zoom.
    EXPECT_TRUE(walked(TimeTicks(800, 1e-30f, 3e38f)).empty());
    EXPECT_EQ(walked(TimeTicks(INT32_MAX, 1.4e-45f, 0.0f)).size(), 1u);
    // No area, a negative one, a zoom near the float limit.
    EXPECT_EQ(walked(TimeTicks(0, 1.0f, 1.5f)).size(), 1u);
    EXPECT_TRUE(walked(TimeTicks(-40, 1.0f, 0.0f)).empty());
    EXPECT_EQ(walked(TimeTicks(800, 3.4e38f, 0.0f)).size(), 1u);
}

}  // namespace
