// Where nodes land in the drawing area, for painting and hit testing alike.
#include <gtest/gtest.h>

#include <limits>

#include "velmora/editor/view_mapping.h"

using velmora::ViewMapping;

TEST(ViewMapping, ScalesAndSustainGap)
{
    const ViewMapping view(200, 100, 1.0f, 0.0f, 8);
    EXPECT_EQ(view.xScale(), 2.0f);
    EXPECT_EQ(view.yScale(), 1.0f);
    EXPECT_EQ(view.sustainGapPx(), 60);
    EXPECT_EQ(ViewMapping(100, 50, 3.0f, 0.0f, 8).sustainGapPx(), 30);  // independent of zoom
    EXPECT_EQ(ViewMapping(333, 50, 1.0f, 0.0f, 8).sustainGapPx(), 99);  // truncated
    // Any width a host hands over, without overflow on the way.
    EXPECT_EQ(ViewMapping(std::numeric_limits<int32_t>::max(), 50, 1.0f, 0.0f, 8).sustainGapPx(), 644245094);
    EXPECT_EQ(ViewMapping(std::numeric_limits<int32_t>::min(), 50, 1.0f, 0.0f, 8).sustainGapPx(), -644245094);
    EXPECT_EQ(ViewMapping(200, 100, 4.0f, 0.0f, 8).sustainGapTimeUnits(), 7.5f);
}

TEST(ViewMapping, LineVerticesRoundToEvenPinToTheEdgeAndSkipTheGap)
{
    struct Case {
        int sustain, node;
        float x, y, scroll;
        int32_t px, py;
    };
    const Case cases[] = {
        {8, 1, 10.0f, 100.0f, 0.0f, 20, 100},   // 20.5 rounds to 20
        {8, 1, 10.5f, 50.0f, 0.0f, 22, 50},     // 21.5 rounds to 22
        {8, 1, 10.25f, 0.0f, 0.0f, 21, 0},
        {8, 3, 30.0f, 25.0f, 10.0f, 50, 26},    // scrolled; 25.5 rounds to 26
        {8, 5, 150.0f, 0.0f, 0.0f, 200, 0},     // right of the area: pinned to W
        {0, 5, 150.0f, 0.0f, 0.0f, 260, 0},     // pinned, then moved by the gap
        {8, 0, 150.0f, 0.0f, 0.0f, 300, 0},     // node 0 is never pinned
        {0, 1, 10.0f, 0.0f, 0.0f, 20, 0},       // the sustain stage's last node is not moved
        {0, 2, 20.0f, 0.0f, 0.0f, 100, 0},
    };
    for (const Case& c : cases) {
        const ViewMapping view(200, 100, 1.0f, c.scroll, c.sustain);
        const se::Point p = view.lineVertex(c.node, c.x, c.y);
        EXPECT_EQ(p.x, c.px) << c.node << " at " << c.x;
        EXPECT_EQ(p.y, c.py) << c.node << " at " << c.x;
    }
}

TEST(ViewMapping, MarkersStopRightOfTheAreaBeforeTheGapIsAdded)
{
    const ViewMapping view(200, 100, 1.0f, 0.0f, 0);
    const auto inside = view.marker(1, 10.0f, 100.0f);
    EXPECT_EQ(inside.top_left.x, 16);
    EXPECT_EQ(inside.top_left.y, 96);
    EXPECT_FALSE(inside.beyond_right);
    const auto shifted = view.marker(2, 80.0f, 0.0f);  // 156 + 60 lies right of W, yet drawn
    EXPECT_EQ(shifted.top_left.x, 216);
    EXPECT_FALSE(shifted.beyond_right);
    EXPECT_TRUE(view.marker(3, 110.0f, 0.0f).beyond_right);
}

TEST(ViewMapping, HitBoxesLieSixPixelsAroundTheNode)
{
    const ViewMapping plain(200, 100, 1.0f, 0.0f, 8);
    const auto box = plain.hitBox(1, 10.0f, 100.0f);
    EXPECT_EQ(box.left, 14);
    EXPECT_EQ(box.right, 26);
    EXPECT_EQ(box.top, 94);
    EXPECT_EQ(box.bottom, 106);
    EXPECT_TRUE(box.contains({14, 94}));
    EXPECT_FALSE(box.contains({26, 100}));
    EXPECT_FALSE(box.contains({20, 106}));
    // After the sustain stage the box moves by the gap in time units (30 / zoom).
    EXPECT_EQ(ViewMapping(200, 100, 2.0f, 0.0f, 0).hitBox(2, 20.0f, 0.0f).left, 134);
    EXPECT_EQ(ViewMapping(200, 100, 1.0f, 10.0f, 8).hitBox(1, 10.0f, 0.0f).left, 4);
}

TEST(ViewMapping, ExtremeValuesSaturateInsteadOfOverflowing)
{
    const float big = std::numeric_limits<float>::max();
    const ViewMapping view(200, 100, 100.0f, 0.0f, 0);
    const auto box = view.hitBox(8, big, big);
    EXPECT_EQ(box.right, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(view.marker(0, -big, 0.0f).top_left.x, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(velmora::truncToInt(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(velmora::nearestInt(-2.5), -2);
}

TEST(ViewMapping, ScalesAreSinglePrecisionProducts)
{
    // 60 x 0.01f is 0.59999996 and 40 x 0.01f is 0.39999998: the boxes of nodes 1 and 2
    // at these sizes lie where that arithmetic puts them, a pixel from a rounded 0.6.
    struct Case {
        int32_t width, height;
        int node;
        float x, y;
        velmora::PixelRect box;
    };
    const Case cases[] = {
        {60, 100, 1, 10.0f, 100.0f, {0, 94, 11, 106}},
        {60, 100, 2, 20.0f, 100.0f, {5, 94, 17, 106}},
        {200, 40, 1, 10.0f, 100.0f, {14, 33, 26, 45}},
        {200, 100, 1, 10.0f, 100.0f, {14, 94, 26, 106}},
    };
    for (const Case& c : cases) {
        const auto box = ViewMapping(c.width, c.height, 1.0f, 0.0f, 8).hitBox(c.node, c.x, c.y);
        EXPECT_EQ(box.left, c.box.left) << c.width << "x" << c.height << " node " << c.node;
        EXPECT_EQ(box.top, c.box.top) << c.width << "x" << c.height << " node " << c.node;
        EXPECT_EQ(box.right, c.box.right) << c.width << "x" << c.height << " node " << c.node;
        EXPECT_EQ(box.bottom, c.box.bottom) << c.width << "x" << c.height << " node " << c.node;
    }
    EXPECT_EQ(ViewMapping(60, 40, 1.0f, 0.0f, 8).xScale(), 60.0f * 0.01f);
    EXPECT_NE(ViewMapping(60, 40, 1.0f, 0.0f, 8).xScale(), static_cast<float>(60 * 0.01));
}
