/*
 * Runs the modhost program through the shell to paint a PNG, decodes that into RGB bytes, and
 * counts where a UI picture departs from it. The command uses relative paths, so the working
 * directory must hold both the program and the plug-in.
 */
#include "modhost_picture.h"

#include <cstdlib>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace daw_ui_test {
namespace {

std::string quoted(const std::string& word)
{
    // Node texts contain parentheses, which the shell would otherwise interpret. A quote inside
    // the word closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::optional<RgbPicture> modhostPaint(const std::vector<Setting>& settings, const std::vector<std::string>& gestures,
                                       const std::filesystem::path& png)
{
    const WindowInfo area = daw_ui::kVelmoraArea;
    std::string command = "./modhost paint ./Velmora.so --size " + std::to_string(area.width) + "x" +
                          std::to_string(area.height);
    for (const Setting& s : settings) command += " --pin " + quoted(std::string(s.pin) + "=" + s.value);
    for (const std::string& g : gestures) command += " -g " + quoted(g);
    command += " -o " + quoted(png.string()) + " > /dev/null";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    RgbPicture picture;
    int channels = 0;
    // The final 3 forces three channels whatever the PNG holds, which the size of the copy below
    // relies on.
    unsigned char* data = stbi_load(png.c_str(), &picture.width, &picture.height, &channels, 3);
    if (!data) return std::nullopt;
    picture.rgb.assign(data, data + static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
    stbi_image_free(data);
    return picture;
}

size_t differingPixels(const daw_ui::Picture& shown, const RgbPicture& expected)
{
    const size_t count = static_cast<size_t>(expected.width) * static_cast<size_t>(expected.height);
    if (!shown.pixels || shown.width != expected.width || shown.height != expected.height) return count;
    size_t differing = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* bgr0 = shown.pixels + i * 4;
        const unsigned char* rgb = expected.rgb.data() + i * 3;
        // A pixel counts once however many of its bytes differ, and a nonzero fourth byte also
        // counts.
        differing += bgr0[2] != rgb[0] || bgr0[1] != rgb[1] || bgr0[0] != rgb[2] || bgr0[3] != 0;
    }
    return differing;
}

}  // namespace daw_ui_test
