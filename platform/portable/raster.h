// Pixel rules of the software rasterizer: rectangle fills and 1-pixel lines into a
// 32-bit surface, clipped to it. Pure functions over a canvas; no handles, no state.
#pragma once

#include <cstdint>

namespace platform::raster {

// A pixel as it lies in memory (bytes B, G, R, 0): 0x00RRGGBB.
using Pixel = uint32_t;

inline constexpr Pixel toPixel(uint32_t colour)
{
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

struct Canvas {
    Pixel* pixels = nullptr;  // rows of `width` pixels, top row first
    int32_t width = 0;
    int32_t height = 0;
};

// Fills from `left` toward `right` (excluding `right`) and from `top` toward `bottom`
// (excluding `bottom`). An inverted edge pair covers right + 1 ... left, as GDI does.
void fillRect(const Canvas& canvas, int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel pixel);

// A cosmetic pen's on/off pattern, one entry per pixel stepped along the major axis.
struct Dashes {
    const bool* on = nullptr;  // nullptr: solid
    uint32_t period = 1;
};
Dashes dashesForStyle(int32_t style);

struct LinePaint {
    Pixel pixel = 0;         // colour of the pattern's "on" pixels
    Pixel gap = 0;           // colour of its "off" pixels when `fill_gaps`
    bool fill_gaps = false;  // opaque background mode
    Dashes dashes;
};

// The plain rule. A line from (x0, y0) to (x1, y1) has n = max(|dx|, |dy|) pixels,
// i = 0 ... n - 1 (the end point is not drawn). Pixel i lies i steps along the major
// axis; on the minor axis it is the nearest pixel to the true line, and an exact tie
// goes to the smaller coordinate (up for a shallow line, left for a steep one).
struct LinePixel {
    int64_t x = 0;
    int64_t y = 0;
};
int64_t lineLength(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
LinePixel linePixel(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int64_t i);

// Draws the pixels of the plain rule that lie on the canvas, pattern position `phase`
// at pixel 0. Clipped analytically before stepping, so any int32 coordinates take time
// in proportion to the visible part. Answers n, the pattern steps the line used.
int64_t drawLine(const Canvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const LinePaint& paint,
                 uint64_t phase);

}  // namespace platform::raster
