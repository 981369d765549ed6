// The rasterizer's pixel rules: the clipped, stepped line against the plain rule, the
// tie cases measured with gdi32 under Wine, patterns and fill edges.
#include "raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace platform::raster;

// A canvas with its own pixel storage. The canvas member points into the pixels vector, so a
// copied TestCanvas would still draw into the buffer of the one it was copied from.
struct TestCanvas {
    TestCanvas(int32_t w, int32_t h) : pixels(static_cast<size_t>(w) * h, kBlank), canvas{pixels.data(), w, h} {}
    // Reports every pixel that differs from kBlank as an (x, y) pair. Drawing in kBlank itself
    // would go unnoticed, and the colour found is not reported.
    std::set<std::pair<int, int>> marked() const
    {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x)
                if (pixels[static_cast<size_t>(y) * canvas.width + x] != kBlank) out.insert({x, y});
        return out;
    }
    static constexpr Pixel kBlank = 0xFFFFFF;
    // Must stay declared before canvas: members are initialized in declaration order, and canvas
    // takes pixels.data().
    std::vector<Pixel> pixels;
    Canvas canvas;
};

// The plain rule, visited one major coordinate of the canvas at a time: valid for any
// coordinates without stepping along the invisible part.
void referenceLine(const Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const LinePaint& paint,
                   uint64_t phase)
{
    const int64_t n = lineLength(x0, y0, x1, y1);
    // Widened before subtracting, because the distance from the lowest to the highest int32_t does
    // not fit in 32 bits.
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    const bool shallow = std::abs(dx) >= std::abs(dy);
    const int64_t start = shallow ? x0 : y0, dir = (shallow ? dx : dy) < 0 ? -1 : 1;
    // Turns each canvas column (shallow) or row (steep) back into a step index along the line, so
    // the work depends on the canvas size and not on the line's length. For a line from x0 = 7 to
    // x1 = 2, dir is -1 and column 5 is step 2.
    for (int64_t m = 0; m < (shallow ? c.width : c.height); ++m) {
        const int64_t i = (m - start) * dir;
        if (i < 0 || i >= n) continue;
        // The rounding rule sits in linePixel, which comes from raster.h; the literal pixel sets
        // of the tie test below pin that rule independently.
        const LinePixel p = linePixel(x0, y0, x1, y1, i);
        if (p.x < 0 || p.y < 0 || p.x >= c.width || p.y >= c.height) continue;
        Pixel& out = c.pixels[p.y * c.width + p.x];
        // The pattern index counts from the line's true start, so steps clipped away still advance
        // it. With no dash table the line is solid, and gaps stay untouched unless fill_gaps is
        // set.
        if (!paint.dashes.on || paint.dashes.on[(phase + static_cast<uint64_t>(i)) % paint.dashes.period]) out = paint.pixel;
        else if (paint.fill_gaps) out = paint.gap;
    }
}

TEST(RasterLine, SteppedClippedLineDrawsThePixelsOfThePlainRule)
{
    // A fixed seed makes a failing trial repeatable. Adding or removing a draw from rng changes
    // all trials after it.
    std::mt19937 rng(20240611);
    const int32_t extremes[] = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), -1, 0};
    // Mixes four ranges so that lines start or end on the canvas, close to it, far away and at the
    // limits of int32_t.
    auto coordinate = [&](int32_t extent) -> int32_t {
        switch (rng() % 4) {
        case 0: return static_cast<int32_t>(rng() % (extent + 20)) - 10;          // on and around the canvas
        case 1: return static_cast<int32_t>(rng() % 2001) - 1000;                 // near
        case 2: return static_cast<int32_t>(rng());                               // anywhere in int32
        default: {                                                                // at and next to the extremes
            const int32_t e = extremes[rng() % 4];
            const int32_t step = static_cast<int32_t>(rng() % 3);
            // Steps inward from either limit, by 0 to 2, so the sum cannot overflow; -1 and 0 are
            // used as they are.
            return e == std::numeric_limits<int32_t>::min() ? e + step : e == std::numeric_limits<int32_t>::max() ? e - step : e;
        }
        }
    };
    const int32_t styles[] = {0, 2, 3};
    for (int trial = 0; trial < 4000; ++trial) {
        const int32_t w = 1 + static_cast<int32_t>(rng() % 70), h = 1 + static_cast<int32_t>(rng() % 70);
        const int32_t x0 = coordinate(w), y0 = coordinate(h), x1 = coordinate(w), y1 = coordinate(h);
        LinePaint paint{0x112233, 0x445566, rng() % 2 == 0, dashesForStyle(styles[rng() % 3])};
        // Phases up to 49 exceed both pattern periods, 6 and 24, so wrapping is exercised too.
        const uint64_t phase = rng() % 50;
        TestCanvas fast(w, h), plain(w, h);
        const int64_t steps = drawLine(fast.canvas, x0, y0, x1, y1, paint, phase);
        referenceLine(plain.canvas, x0, y0, x1, y1, paint, phase);
        // The returned count covers the whole line, including the steps that fall outside the
        // canvas.
        ASSERT_EQ(steps, lineLength(x0, y0, x1, y1));
        ASSERT_EQ(fast.pixels, plain.pixels) << "line (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") on " << w
                                             << "x" << h << " phase " << phase;
    }
}

TEST(RasterLine, LinesAcrossTheWholeInt32RangeKeepTheirVisiblePixels)
{
    constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const int32_t corners[][4] = {{lo, lo, hi, hi}, {hi, hi, lo, lo}, {lo, hi, hi, lo}, {lo, 5, hi, 6},
                                  {7, lo, 9, hi},   {hi, 3, lo, 3},   {lo, lo, 10, 10}, {3, 3, hi, lo}};
    for (const auto& l : corners) {
        TestCanvas fast(64, 48), plain(64, 48);
        drawLine(fast.canvas, l[0], l[1], l[2], l[3], LinePaint{0, 0, false, {}}, 0);
        referenceLine(plain.canvas, l[0], l[1], l[2], l[3], LinePaint{0, 0, false, {}}, 0);
        EXPECT_EQ(fast.pixels, plain.pixels) << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
    }
    // The diagonal through the origin crosses the canvas corner to corner.
    TestCanvas c(64, 48);
    // Checked against a literal set, not the reference: dx equals dy, so x equals y at each step,
    // and the 48 rows limit what is visible to (0,0) through (47,47).
    drawLine(c.canvas, lo, lo, hi, hi, LinePaint{0, 0, false, {}}, 0);
    std::set<std::pair<int, int>> diagonal;
    for (int i = 0; i < 48; ++i) diagonal.insert({i, i});
    EXPECT_EQ(c.marked(), diagonal);
}

// Pixels of short lines from (32, 32) as gdi32 under Wine draws them: a tie between two
// pixels goes to the upper one for a shallow line and the left one for a steep line.
TEST(RasterLine, TiesFollowTheMeasuredRuleInEveryOctant)
{
    struct Case {
        int dx, dy;
        std::set<std::pair<int, int>> pixels;
    };
    // For {4, 1}, step 2 lies at y = 32.5 and goes up to 32, while step 3 at 32.75 rounds to 33.
    // For {4, -1}, step 2 at 31.5 goes to 31. The choice is fixed to the canvas, not to the line's
    // direction.
    const Case cases[] = {
        {4, 1, {{32, 32}, {33, 32}, {34, 32}, {35, 33}}},   {-4, 1, {{32, 32}, {31, 32}, {30, 32}, {29, 33}}},
        {4, -1, {{32, 32}, {33, 32}, {34, 31}, {35, 31}}},  {-4, -1, {{32, 32}, {31, 32}, {30, 31}, {29, 31}}},
        {1, 4, {{32, 32}, {32, 33}, {32, 34}, {33, 35}}},   {-1, 4, {{32, 32}, {32, 33}, {31, 34}, {31, 35}}},
        {1, -4, {{32, 32}, {32, 31}, {32, 30}, {33, 29}}},  {-1, -4, {{32, 32}, {32, 31}, {31, 30}, {31, 29}}},
        {4, -2, {{32, 32}, {33, 31}, {34, 31}, {35, 30}}},  {-2, -4, {{32, 32}, {31, 31}, {31, 30}, {30, 29}}},
        {3, 3, {{32, 32}, {33, 33}, {34, 34}}},             {-3, 3, {{32, 32}, {31, 33}, {30, 34}}},
    };
    for (const Case& c : cases) {
        TestCanvas t(64, 64);
        drawLine(t.canvas, 32, 32, 32 + c.dx, 32 + c.dy, LinePaint{0, 0, false, {}}, 0);
        EXPECT_EQ(t.marked(), c.pixels) << c.dx << "," << c.dy;
    }
}

TEST(RasterLine, TheEndPointIsNotDrawnAndAZeroLengthLineDrawsNothing)
{
    TestCanvas t(16, 16);
    // Five steps cover x = 2 to 6; x = 7 is left for whatever is drawn next.
    EXPECT_EQ(drawLine(t.canvas, 2, 5, 7, 5, LinePaint{0, 0, false, {}}, 0), 5);
    EXPECT_EQ(t.marked(), (std::set<std::pair<int, int>>{{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}));
    TestCanvas z(16, 16);
    EXPECT_EQ(drawLine(z.canvas, 4, 4, 4, 4, LinePaint{0, 0, false, {}}, 0), 0);
    EXPECT_TRUE(z.marked().empty());
}

TEST(RasterLine, PatternsAreDotThreeOnThreeOffAndDashDotNineSixThreeSix)
{
    struct Case {
        int32_t style;
        uint64_t phase;
        const char* expected;  // 30 pixels of a horizontal line, # drawn, - gap colour
    };
    // The dash-dot period is 9 + 6 + 3 + 6 = 24, so phase 20 begins with the last four gap pixels
    // and then starts the nine again. Phase 4 of the six-pixel dot leaves two gap pixels.
    const Case cases[] = {
        {2, 0, "###---###---###---###---###---"},
        {2, 4, "--###---###---###---###---###-"},
        {3, 0, "#########------###------######"},
        {3, 20, "----#########------###------##"},
    };
    for (const Case& c : cases) {
        TestCanvas t(30, 1);
        drawLine(t.canvas, 0, 0, 30, 0, LinePaint{0x000000, 0x00FF00, true, dashesForStyle(c.style)}, c.phase);
        std::string got;
        // The line to x = 30 covers the full row and gaps are filled, so a '?' would reveal a
        // pixel left blank or given a wrong colour.
        for (Pixel p : t.pixels) got += p == 0 ? '#' : p == 0x00FF00 ? '-' : '?';
        EXPECT_EQ(got, c.expected) << "style " << c.style << " phase " << c.phase;
    }
}

TEST(RasterFill, RightAndBottomAreExcludedAndInvertedEdgesCoverTheMeasuredPixels)
{
    struct Case {
        int32_t l, t, r, b;
        int x0, y0, x1, y1;  // covered, inclusive; x0 > x1 for none
    };
    constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // An inverted pair covers the pixels after the smaller edge up to and including the larger:
    // left 5 and right 2 give columns 3 to 5. Equal edges cover nothing, and the full int32_t
    // range is clipped to the 16 by 12 canvas.
    const Case cases[] = {
        {2, 3, 5, 7, 2, 3, 4, 6},      {5, 3, 2, 7, 3, 3, 5, 6},   {2, 7, 5, 3, 2, 4, 4, 7},
        {4, 4, 4, 9, 1, 0, 0, 0},      {-5, -5, 3, 2, 0, 0, 2, 1}, {lo, lo, hi, hi, 0, 0, 15, 11},
        {14, 10, 100, 100, 14, 10, 15, 11}, {16, 0, 20, 5, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestCanvas t(16, 12);
        fillRect(t.canvas, c.l, c.t, c.r, c.b, 0x0000FF);
        std::set<std::pair<int, int>> expected;
        // The x0 <= x1 test belongs to the loop condition so that the "none" cases, written 1, 0,
        // 0, 0, yield an empty set.
        for (int y = c.y0; c.x0 <= c.x1 && y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) expected.insert({x, y});
        EXPECT_EQ(t.marked(), expected) << c.l << "," << c.t << "," << c.r << "," << c.b;
    }
}

}  // namespace
