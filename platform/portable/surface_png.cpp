// PNG output of a drawing surface, the same code for both backends.
#include "platform/drawing.h"

#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace platform {

// Writes the surface as a 24-bit PNG and answers false when there are no pixels, no path, or the
// write fails.
bool writeSurfacePng(Surface* surface, const char* path)
{
    const uint8_t* pixels = surfacePixels(surface);
    if (!pixels || !path) return false;
    const size_t w = static_cast<size_t>(surfaceWidth(surface));
    const size_t h = static_cast<size_t>(surfaceHeight(surface));
    std::vector<uint8_t> rgb(w * h * 3);
    for (size_t i = 0; i < w * h; ++i) {
        // Pixels are stored blue, green, red, unused; PNG wants red first, so bytes 2, 1, 0 are
        // taken and byte 3 is dropped.
        rgb[i * 3 + 0] = pixels[i * 4 + 2];
        rgb[i * 3 + 1] = pixels[i * 4 + 1];
        rgb[i * 3 + 2] = pixels[i * 4 + 0];
    }
    return stbi_write_png(path, static_cast<int>(w), static_cast<int>(h), 3, rgb.data(), static_cast<int>(w * 3)) != 0;
}

}  // namespace platform
