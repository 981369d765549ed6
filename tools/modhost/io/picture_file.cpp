#include "modhost/picture_file.h"

#include <cstdint>
#include <vector>

#include "modhost/output_file.h"

#if defined(_WIN32)
// Debian has no libpng for the cross build, only the stb header: the encoder stays
// inside this file.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#else
#include <png.h>

#include "modhost/system_library.h"
#endif

namespace modhost {
namespace {

#if defined(_WIN32)
void appendBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<std::vector<char>*>(context);
    const auto* p = static_cast<const char*>(data);
    bytes->insert(bytes->end(), p, p + size);
}

bool encodePng(const std::vector<uint8_t>& rgb, size_t w, size_t h, std::vector<char>& png, std::string* error)
{
    if (error) *error = "the picture cannot be encoded";
    return stbi_write_png_to_func(appendBytes, &png, static_cast<int>(w), static_cast<int>(h), 3, rgb.data(),
                                  static_cast<int>(w * 3)) != 0;
}
#else
// libpng's own interface for whole images: no jump out of its errors to handle here, and
// zlib's deflate, several times faster than stb's with a smaller file. It is opened when
// the first picture is written, so that no other command loads it and zlib.
static_assert(PNG_LIBPNG_VER_SONUM == 16, "the library's name below is of libpng 1.6");
constexpr const char* kPngLibrary = "libpng16.so.16";

struct PngApi {
    decltype(&::png_image_write_to_memory) write_to_memory = nullptr;
    decltype(&::png_image_free) free = nullptr;
};

const PngApi* loadPng(std::string* error)
{
    return loadSystemApi<PngApi>(
        [](PngApi& api, std::string& failure) {
            void* library = openSystemLibrary(kPngLibrary, &failure);
            if (!library) {
                failure = "libpng is not installed (" + failure + "); on Debian: apt-get install libpng16-16";
                return false;
            }
            if (!findSystemFunction(library, "png_image_write_to_memory", api.write_to_memory) ||
                !findSystemFunction(library, "png_image_free", api.free)) {
                failure = std::string(kPngLibrary) + " lacks its simplified interface";
                return false;
            }
            return true;
        },
        error);
}

bool encodePng(const std::vector<uint8_t>& rgb, size_t w, size_t h, std::vector<char>& png, std::string* error)
{
    const PngApi* api = loadPng(error);
    if (!api) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    // The bound is the worst case of the format, so that one pass encodes it.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    png.resize(size);
    const bool ok = api->write_to_memory(&image, png.data(), &size, 0, rgb.data(),
                                         static_cast<png_int_32>(w * 3), nullptr) != 0;
    api->free(&image);
    if (!ok) {
        if (error) *error = "the picture cannot be encoded";
        return false;
    }
    png.resize(size);
    return true;
}
#endif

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
    std::string why = "the picture cannot be encoded";
    if (w == 0 || h == 0 || !encodePng(rgb, w, h, png, &why)) {
        if (error) *error = "cannot write " + path + ": " + why;
        return false;
    }
    return writeWholeFile(path, std::string_view(png.data(), png.size()), error);
}

}  // namespace modhost
