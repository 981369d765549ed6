// The rasterizer's text as a library of its own, libplatform_text.so, which the platform
// services open at the first text call: FreeType, fontconfig and what they pull in load
// with it, not with every program that links the services.
#pragma once

#include "text.h"

namespace platform::text {

struct TextLibrary {
    bool (*measure)(const FontRequest& font, std::string_view text, TextSize& size);
    bool (*draw)(const raster::Canvas& canvas, const FontRequest& font, int32_t x, int32_t y, std::string_view text,
                 raster::Pixel colour, bool opaque, raster::Pixel background);
};

// Beside the services' own file.
inline constexpr const char* kTextLibraryFile = "libplatform_text.so";
// Its one exported function: extern "C" const TextLibrary* platform_text_library().
inline constexpr const char* kTextLibraryEntry = "platform_text_library";

}  // namespace platform::text
