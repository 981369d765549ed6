// Compares two folders of draw_probe output: every pixel outside the text boxes must
// be equal; inside each text box the ink's bounding boxes may differ by 1 pixel per
// edge (the two sides rasterize glyphs independently), and the measured extents must
// be equal. Prints each difference found and exits non-zero on any.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

// Main reads the scene list of each folder, insists that they agree, and gives each name to
// compareScene. That loads both pictures and both text lists, compares the text boxes with some
// tolerance while marking their pixels in a mask, and then compares the unmasked pixels exactly.
// The order matters: sizes and counts are matched first, because later loops use one side's bounds
// to index both. The exit code is 0 when all scenes agree, 1 for a difference or unreadable input
// and 2 for wrong usage.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB
    // There is no range check, so callers clamp x and y to the picture first. The cast makes the
    // multiplication run in size_t.
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

bool load(const std::string& path, Image& image)
{
    int channels = 0;
    // The final 3 asks for red, green and blue whatever the file stores, so alpha is dropped;
    // channels receives the file's own count and is not used.
    unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
    if (!data) return false;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height);
    // Bytes 0x12, 0x34, 0x56 become 0x123456, the same layout that background_rgb is converted to
    // below.
    for (size_t i = 0; i < image.rgb.size(); ++i)
        image.rgb[i] = uint32_t{data[i * 3]} << 16 | uint32_t{data[i * 3 + 1]} << 8 | data[i * 3 + 2];
    stbi_image_free(data);
    return true;
}

struct Box {
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct Info {
    uint32_t background = 0;  // COLORREF
    std::vector<Box> texts;
};

// Reads words separated by white space: "background" takes one number and "text" four, so "text 4
// 17 92 10" is a box at (4,17), 92 wide and 10 high. An unknown word rejects the file.
bool readInfo(const std::string& path, Info& info)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string word;
    while (in >> word) {
        if (word == "background") in >> info.background;
        else if (word == "text") {
            Box b;
            in >> b.x >> b.y >> b.cx >> b.cy;
            info.texts.push_back(b);
        } else return false;
    }
    return true;
}

// The edges mean something only when any is true.
struct Ink {
    bool any = false;
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

// Glyphs may reach a little outside their cell: a margin around each box.
constexpr int kMarginX = 3, kMarginY = 2;

// Finds the smallest rectangle around pixels that are not the background colour, looking in the
// box plus its margin. A box with x 4 and cx 10 is searched from column 1 to 16. The limits are
// clamped to the picture, and anything drawn there counts as ink, not just glyphs.
Ink inkIn(const Image& image, const Box& box, uint32_t background_rgb)
{
    Ink ink;
    for (int y = std::max(0, box.y - kMarginY); y < std::min(image.height, box.y + box.cy + kMarginY); ++y)
        for (int x = std::max(0, box.x - kMarginX); x < std::min(image.width, box.x + box.cx + kMarginX); ++x) {
            if (image.at(x, y) == background_rgb) continue;
            // The first ink pixel sets all four edges; starting from the default 0, left and top
            // could never move inwards.
            if (!ink.any) ink = Ink{true, x, y, x, y};
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

// Returns 0 for a match and a positive number otherwise. Problems that make further comparison
// impossible return at once, while text faults are added up so that one run reports them all.
int compareScene(const std::string& a_dir, const std::string& b_dir, const std::string& name)
{
    Image a, b;
    Info ia, ib;
    if (!load(a_dir + "/" + name + ".png", a) || !load(b_dir + "/" + name + ".png", b)) {
        std::printf("%s: a picture is missing or unreadable\n", name.c_str());
        return 1;
    }
    if (!readInfo(a_dir + "/" + name + ".txt", ia) || !readInfo(b_dir + "/" + name + ".txt", ib)) {
        std::printf("%s: a text list is missing or unreadable\n", name.c_str());
        return 1;
    }
    if (a.width != b.width || a.height != b.height) {
        std::printf("%s: sizes %dx%d and %dx%d\n", name.c_str(), a.width, a.height, b.width, b.height);
        return 1;
    }
    int faults = 0;
    if (ia.texts.size() != ib.texts.size()) {
        std::printf("%s: %zu and %zu texts\n", name.c_str(), ia.texts.size(), ib.texts.size());
        return 1;
    }
    std::vector<bool> masked(a.rgb.size(), false);
    const uint32_t c = ia.background;
    // A COLORREF keeps red in its low byte, so red and blue swap places: 0xC08040 becomes
    // 0x4080C0. The first folder's background serves both pictures.
    const uint32_t background_rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
    for (size_t t = 0; t < ia.texts.size(); ++t) {
        const Box& ta = ia.texts[t];
        const Box& tb = ib.texts[t];
        if (ta.cx != tb.cx || ta.cy != tb.cy || ta.x != tb.x || ta.y != tb.y) {
            std::printf("%s: text %zu at (%d,%d) measures %dx%d and %dx%d\n", name.c_str(), t, ta.x, ta.y, ta.cx, ta.cy,
                        tb.cx, tb.cy);
            ++faults;
        }
        // Both pictures are searched in the same area, using the larger extent of the two so that
        // the wider text is not cut off.
        Box box = ta;
        box.cx = std::max(ta.cx, tb.cx);
        box.cy = std::max(ta.cy, tb.cy);
        const Ink ka = inkIn(a, box, background_rgb), kb = inkIn(b, box, background_rgb);
        // Two boxes without ink match, and ink on one side only does not. Otherwise each edge is
        // compared alone: left edges 5 and 6 pass, 5 and 7 fail.
        const bool near = ka.any == kb.any &&
                          (!ka.any || (std::abs(ka.left - kb.left) <= 1 && std::abs(ka.right - kb.right) <= 1 &&
                                       std::abs(ka.top - kb.top) <= 1 && std::abs(ka.bottom - kb.bottom) <= 1));
        if (!near) {
            std::printf("%s: text %zu ink (%d,%d)-(%d,%d) and (%d,%d)-(%d,%d)\n", name.c_str(), t, ka.left, ka.top,
                        ka.right, ka.bottom, kb.left, kb.top, kb.right, kb.bottom);
            ++faults;
        }
        // These bounds must stay the same as in inkIn; a wider mask would leave pixels that
        // neither comparison looks at.
        for (int y = std::max(0, box.y - kMarginY); y < std::min(a.height, box.y + box.cy + kMarginY); ++y)
            for (int x = std::max(0, box.x - kMarginX); x < std::min(a.width, box.x + box.cx + kMarginX); ++x)
                masked[static_cast<size_t>(y) * a.width + x] = true;
    }
    int in_text = 0;
    // Only reported, never added to faults, since glyph pixels may differ inside the boxes.
    for (size_t i = 0; i < a.rgb.size(); ++i) in_text += masked[i] && a.rgb[i] != b.rgb[i];
    if (in_text) std::printf("%s: %d pixels differ inside text boxes (allowed)\n", name.c_str(), in_text);
    int differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (masked[static_cast<size_t>(y) * a.width + x] || a.at(x, y) == b.at(x, y)) continue;
            // Each difference is counted but only the first 12 are printed.
            if (++differing <= 12)
                std::printf("%s: pixel (%d,%d) is %06X and %06X\n", name.c_str(), x, y, a.at(x, y), b.at(x, y));
        }
    if (differing) std::printf("%s: %d pixels differ\n", name.c_str(), differing);
    // However many pixels differ, they count as one fault.
    return faults + (differing ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_compare DIR_A DIR_B\n");
        return 2;
    }
    std::ifstream list(std::string(argv[1]) + "/scenes.txt");
    std::ifstream other(std::string(argv[2]) + "/scenes.txt");
    if (!list || !other) {
        std::printf("scenes.txt missing in %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    std::vector<std::string> names, other_names;
    for (std::string n; std::getline(list, n);) names.push_back(n);
    for (std::string n; std::getline(other, n);) other_names.push_back(n);
    // The order of the names must match too. Empty lists are refused, so that comparing nothing
    // cannot pass.
    if (names != other_names || names.empty()) {
        std::printf("the two folders hold different scene lists\n");
        return 1;
    }
    int passed = 0, failed = 0;
    for (const std::string& name : names) {
        if (compareScene(argv[1], argv[2], name) == 0) {
            std::printf("%s: same\n", name.c_str());
            ++passed;
        } else {
            ++failed;
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
