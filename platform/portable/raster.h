// Pixel rules of the software rasterizer: rectangle fills and 1-pixel lines into a
// 32-bit surface, clipped to it. Pure functions over a canvas; no handles, no state.
#pragma once

#include <cstdint>
#include <iterator>

namespace platform::raster {

// A pixel as it lies in memory (bytes B, G, R, 0): 0x00RRGGBB.
using Pixel = uint32_t;

// The twenty entries of the default palette, 0x00BBGGRR, which a palette-index colour
// selects on a context that has no palette of its own.
inline constexpr uint32_t kDefaultPalette[20] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
    0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// The colour gdi32 draws on a 32-bit surface for a colour value with any high byte, as
// Wine's gdi32 was measured to draw it: bit 24 set makes the low 16 bits an index into
// the default palette (entry 0 beyond it; -1 is black), a high word of 0x10FF is an
// index into a colour table that such a surface lacks (black), and any other high byte
// is ignored. A host's pin may hold any 32-bit value, so every colour goes through here.
inline constexpr uint32_t drawnColour(uint32_t colour)
{
    constexpr uint32_t kPaletteIndexBit = 0x01000000, kDibIndexWord = 0x10FF;
    if (colour & kPaletteIndexBit) {
        const uint32_t index = colour & 0xFFFF;
        return kDefaultPalette[index < std::size(kDefaultPalette) ? index : 0];
    }
    if (colour >> 16 == kDibIndexWord) return 0x000000;
    return colour & 0xFFFFFF;
}

inline constexpr Pixel toPixel(uint32_t colour)
{
    const uint32_t c = drawnColour(colour);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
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
