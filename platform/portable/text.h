// Text of the software rasterizer: FreeType glyphs of the face fontconfig gives for a
// name, laid out and measured as GDI lays out a TrueType font of a logical height.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "raster.h"

namespace platform::text {

struct FontRequest {
    std::string face;     // e.g. "Arial"; fontconfig chooses the file
    int32_t height = 0;   // Windows logical height: < 0 em pixels, > 0 cell pixels, 0 default
};

struct TextSize {
    int32_t width = 0;   // sum of advance widths
    int32_t height = 0;  // cell height, ascent + descent
};

// Both answer false when no font file can be had. Not thread-safe: the caller holds the
// drawing library's lock. Faces, sizes and glyphs stay cached for the process.
bool measure(const FontRequest& font, std::string_view text, TextSize& size);
// Draws with the cell's top-left at (x, y); in opaque mode the cell is filled with `background` first.
bool draw(const raster::Canvas& canvas, const FontRequest& font, int32_t x, int32_t y, std::string_view text,
          raster::Pixel colour, bool opaque, raster::Pixel background);

}  // namespace platform::text
