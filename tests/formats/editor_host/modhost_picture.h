// `modhost paint` of Velmora's editor at the UI's drawing area, read back as RGB pixels,
// to hold the UI's pictures against.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/editor_host/editor_host.h"
#include "ui_fixture.h"

namespace daw_ui_test {

struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // R, G, B per pixel, rows top down
};

// The editor painted by modhost (run from the test's folder, beside the plug-in) after
// the settings and gestures; nothing when modhost fails or the PNG cannot be read.
std::optional<RgbPicture> modhostPaint(const std::vector<Setting>& settings, const std::vector<std::string>& gestures,
                                       const std::filesystem::path& png);

// The pixels of a UI picture (B, G, R, 0) that differ from an RGB picture; every pixel
// when the sizes differ.
size_t differingPixels(const daw_ui::Picture& shown, const RgbPicture& expected);

}  // namespace daw_ui_test
