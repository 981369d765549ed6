#include "modhost/picture_file.h"

#include <cstdint>
#include <vector>

#include "modhost/output_file.h"

// The encoder only; its functions stay inside this file.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace modhost {
namespace {

void appendBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<char>*>(context);
    const auto* p = static_cast<const char*>(data);
    bytes->insert(bytes->end(), p, p + size);
}

}  // namespace

bool writePicturePng(const platform::SurfaceOwner& surface, const std::string& path, std::string* error)
{
    const uint8_t* pixels = surface.pixels();
    if (!pixels) {
        if (error) *error = "cannot write " + path + ": no picture";
        return false;
    }
    const auto w = static_cast<size_t>(surface.width()), h = static_cast<size_t>(surface.height());
    // The surface holds B, G, R, 0; the file holds R, G, B.
    std::vector<uint8_t> rgb(w * h * 3);
    for (size_t i = 0; i < w * h; ++i) {
        rgb[i * 3 + 0] = pixels[i * 4 + 2];
        rgb[i * 3 + 1] = pixels[i * 4 + 1];
        rgb[i * 3 + 2] = pixels[i * 4 + 0];
    }
    std::vector<char> png;
    if (!stbi_write_png_to_func(appendBytes, &png, static_cast<int>(w), static_cast<int>(h), 3, rgb.data(),
                                static_cast<int>(w * 3))) {
        if (error) *error = "cannot write " + path + ": the picture cannot be encoded";
        return false;
    }
    return writeWholeFile(path, std::string_view(png.data(), png.size()), error);
}

}  // namespace modhost
