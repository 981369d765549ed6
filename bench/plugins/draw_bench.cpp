// The software rasterizer's share of one editor paint on an 800 x 400 surface, whole
// and by kind of call. Fonts and pens are created and deleted inside each paint, as the
// editor does.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/drawing.h"

namespace {

using namespace platform;

// Draws the parts of an editor picture on an off-screen surface and times them together and
// separately. Each drawing function creates its own pens, brushes or fonts, selects them, draws,
// puts the previous object back and deletes its own, so nothing piles up over many iterations. A
// benchmark keeps one surface for its whole run, and each pass paints over the pixels of the last.
constexpr int32_t W = 800, H = 400;

void background(DeviceContext dc)
{
    // The rectangle reaches one pixel past the surface on the right and at the bottom, so the fill
    // also relies on being cut to the surface.
    const DrawObject brush = createSolidBrush(0x202020);
    fillRect(dc, Rect{0, 0, W + 1, H + 1}, brush);
    deleteObject(brush);
}

void gridLines(DeviceContext dc)
{
    const DrawObject pen = createPen(kPenSolid, 1, 0xE0E0E0);
    const DrawObject previous = selectObject(dc, pen);
    moveTo(dc, 0, H);
    lineTo(dc, W, H);
    moveTo(dc, 1, 0);
    lineTo(dc, 1, H);
    // Every tenth tick is 6 pixels long and the others 3; the last stands at x = 26 * 30 + 1 =
    // 781, inside the width of 800.
    for (int i = 0; i < 27; ++i) {  // time ticks
        moveTo(dc, i * 30 + 1, H - (i % 10 == 0 ? 6 : 3));
        lineTo(dc, i * 30 + 1, H);
    }
    // Eleven ticks 40 pixels apart: i = 2 lies at y = 400 - 40 = 360. As i is even, the long ones
    // fall at 0, 10 and 20. With the two axes and 27 time ticks this makes forty lines.
    for (int i = 0; i <= 20; i += 2) {  // level ticks
        moveTo(dc, 1, H - i * H / 20);
        lineTo(dc, 1 + (i % 5 == 0 ? 6 : 3), H - i * H / 20);
    }
    // The old pen goes back first, so that the one being deleted is no longer in use by the
    // context.
    selectObject(dc, previous);
    deleteObject(pen);
}

void polylines(DeviceContext dc)
{
    const Point envelope[9] = {{0, 390}, {80, 20}, {160, 120}, {240, 120}, {480, 200},
                               {560, 300}, {640, 310}, {700, 390}, {790, 390}};
    const int32_t styles[3] = {kPenSolid, kPenDashDot, kPenDot};
    for (int s = 0; s < 3; ++s) {
        const DrawObject pen = createPen(styles[s], 1, 0x00C0FF);
        const DrawObject previous = selectObject(dc, pen);
        Point shifted[9];
        // Each style is drawn 5 pixels above the one before, so the three lines stay apart; the
        // highest point is at y = 20 - 10 = 10, still on the surface.
        for (int i = 0; i < 9; ++i) shifted[i] = Point{envelope[i].x, envelope[i].y - s * 5};
        polyline(dc, shifted, 9);
        selectObject(dc, previous);
        deleteObject(pen);
    }
}

void texts(DeviceContext dc)
{
    static const char* labels[6] = {"  0", "  2", "  4", "  6", "  8", " 10"};
    for (int k = 0; k < 6; ++k) {
        // A new font for every label, although all six are alike, so that the cost of creating
        // fonts is counted: seven fonts for eight strings.
        const DrawObject font = createFont("Arial", -8);
        const DrawObject previous = selectObject(dc, font);
        setTextColor(dc, 0xE0E0E0);
        textOut(dc, 3, H - 2 - k * H / 5, labels[k]);
        selectObject(dc, previous);
        deleteObject(font);
    }
    const DrawObject font = createFont("Arial", -9);
    const DrawObject previous = selectObject(dc, font);
    setBkMode(dc, kBackgroundTransparent);
    setTextAlign(dc, kTextAlignLeftTop);
    textOut(dc, 20, H - 14, "STAGES: 8  SUS: -");
    const char* readout = "LVL= 0.0  SEG= 100 ms  ENV= 800 ms";
    Size extent;
    // Measured while the font is still selected, since the width depends on it. A readout 200
    // pixels wide would start at x = 300.
    textExtent(dc, readout, &extent);
    textOut(dc, (W - extent.cx) / 2, 2, readout);
    selectObject(dc, previous);
    deleteObject(font);
}

void markers(DeviceContext dc)
{
    const DrawObject pen = createPen(kPenSolid, 1, 0xFF8000);
    const DrawObject previous = selectObject(dc, pen);
    for (int j = 0; j < 9; ++j) {
        const int32_t mx = j * 90, my = 100 + j * 20;
        // The fifth point repeats the first, because a polyline does not close itself.
        const Point square[5] = {{mx, my}, {mx + 5, my}, {mx + 5, my + 5}, {mx, my + 5}, {mx, my}};
        polyline(dc, square, 5);
    }
    selectObject(dc, previous);
    deleteObject(pen);
}

struct Bench {
    Bench() : surface(W, H) {}
    SurfaceOwner surface;
};

void BM_WholePaint(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        // The background has to come first, as it covers everything drawn before it.
        background(b.surface.dc());
        gridLines(b.surface.dc());
        polylines(b.surface.dc());
        markers(b.surface.dc());
        texts(b.surface.dc());
        benchmark::DoNotOptimize(b.surface.pixels());
    }
}
BENCHMARK(BM_WholePaint)->Unit(benchmark::kMicrosecond);

void BM_Fill(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        background(b.surface.dc());
        benchmark::DoNotOptimize(b.surface.pixels());
    }
}
BENCHMARK(BM_Fill)->Unit(benchmark::kMicrosecond);

void BM_FortyShortLines(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        gridLines(b.surface.dc());
        benchmark::DoNotOptimize(b.surface.pixels());
    }
}
BENCHMARK(BM_FortyShortLines)->Unit(benchmark::kMicrosecond);

void BM_PolylinesInEachStyle(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        polylines(b.surface.dc());
        benchmark::DoNotOptimize(b.surface.pixels());
    }
}
BENCHMARK(BM_PolylinesInEachStyle)->Unit(benchmark::kMicrosecond);

void BM_EightTextsWithFreshFonts(benchmark::State& state)
{
    Bench b;
    for (auto _ : state) {
        texts(b.surface.dc());
        benchmark::DoNotOptimize(b.surface.pixels());
    }
}
BENCHMARK(BM_EightTextsWithFreshFonts)->Unit(benchmark::kMicrosecond);

// A clipped line of huge extent costs what its visible part costs.
void BM_HugeClippedLine(benchmark::State& state)
{
    Bench b;
    // Created once outside the loop, so that only the line itself is timed.
    const DrawObject pen = createPen(kPenDot, 1, 0xFFFFFF);
    const DrawObject previous = selectObject(b.surface.dc(), pen);
    for (auto _ : state) {
        // The lowest int32_t is written as a subtraction because 2147483648 does not fit an int.
        // The line spans 4294967295 pixels across, more than int32_t can hold, yet crosses the
        // surface only from near the top left corner to about y = 372 at the right edge.
        moveTo(b.surface.dc(), -2147483647 - 1, -1000000000);
        lineTo(b.surface.dc(), 2147483647, 1000000000);
        benchmark::DoNotOptimize(b.surface.pixels());
    }
    selectObject(b.surface.dc(), previous);
    deleteObject(pen);
}
BENCHMARK(BM_HugeClippedLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
