// The UI's picture is the one modhost paints of the same pins: the editor driven by the
// DAW's editor host, its changes from the DAW's side, and a preset the DAW loaded.
#include <cairo.h>

#include <cstring>

#include "formats/editor_host/cairo_picture.h"
#include "modhost_picture.h"

namespace daw_ui_test {
namespace {

constexpr char kShapedNodes[] = "(0.0,0.0)(0.5,10.0)(2.0,6.0)(4.0,6.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)(9.0,0.0)(10.0,0.0)";

// One set of pins, given both to modhost and to the editor under test.
struct PaintCase {
    const char* name;
    std::vector<Setting> settings;
};

const std::vector<PaintCase>& paintCases()
{
    static const std::vector<PaintCase> cases = {
        {"a new editor", {}},
        {"nodes, sustain and end stage",
         {{"nodes", kShapedNodes}, {"Sustain Seg", "2"}, {"End Seg", "3"}}},
        {"an end stage alone", {{"End Seg", "3"}}},
        {"colours, zoom and scroll",
         {{"nodes", kShapedNodes},
          {"Bkgd RGB", "2105376"},
          {"Line RGB", "255"},
          {"Node RGB", "16711680"},
          {"Text RGB", "65280"},
          {"Horiz Zoom", "0.5"},
          {"Horiz Scroll Offset", "30"}}},
        {"modulation output, inverted", {{"nodes", kShapedNodes}, {"Amp/Mod", "1"}, {"Invert", "1"}}},
    };
    return cases;
}

TEST_F(EditorUi, PaintEqualsModhostPaintOfTheSamePins)
{
    // The picture without any settings is the control: if both sides ignored a setting, their
    // pictures would still agree, and only the comparison with this one would tell.
    const auto fresh = modhostPaint({}, {}, folder / "new.png");
    ASSERT_TRUE(fresh);
    for (const PaintCase& c : paintCases()) {
        SCOPED_TRACE(c.name);
        const auto expected = modhostPaint(c.settings, {}, folder / "expected.png");
        ASSERT_TRUE(expected);
        // The painted sides are surfaceSide of the area's, not necessarily the area's own.
        // Checking them first reports a wrong size as such, since differingPixels would only
        // report every pixel as different.
        ASSERT_EQ(expected->width, se::host::surfaceSide(daw_ui::kVelmoraArea.width));
        ASSERT_EQ(expected->height, se::host::surfaceSide(daw_ui::kVelmoraArea.height));
        // A new editor for each case, so that no setting of the case before carries over.
        start();
        for (const Setting& s : c.settings) apply(s);
        const daw_ui::Picture shown = host->paint();
        EXPECT_EQ(differingPixels(shown, *expected), 0u);
        // The settings show: the picture is not the new editor's.
        if (!c.settings.empty()) {
            EXPECT_GT(differingPixels(shown, *fresh), 0u);
        }
    }
}

TEST_F(EditorUi, EveryPaintOfAnUnchangedEditorIsTheSame)
{
    start();
    apply({"nodes", kShapedNodes});
    const daw_ui::Picture first = host->paint();
    // A Picture only points at its pixels, and the next paint may reuse that memory. Without a
    // copy the comparison could be of a buffer with itself.
    const std::vector<uint8_t> kept(first.pixels, first.pixels + static_cast<size_t>(first.width) * first.height * 4);
    const daw_ui::Picture again = host->paint();
    ASSERT_EQ(again.width * again.height * 4, static_cast<int>(kept.size()));
    EXPECT_EQ(std::memcmp(again.pixels, kept.data(), kept.size()), 0);
}

TEST_F(EditorUi, LoadedPresetPaintsItsPinsAndResetsTheOthers)
{
    const adapter::PresetValue values[] = {
        {.pin = velmora::kPinNodes, .text = kShapedNodes},
        {.pin = velmora::kPinSustainSeg, .number = 2},
        {.pin = velmora::kPinEndSeg, .number = 3},
    };
    // The count is written by hand and has to match the entries of values.
    const adapter::DawPreset preset{.name = "shaped", .values = values, .count = 3};
    start();
    // Changes the preset does not name go back to their defaults.
    apply({"Horiz Zoom", "0.5"});
    // This moves the line colour off its default, so that finding 0xFFD200 after the preset proves
    // a reset and not merely an untouched pin.
    apply({"Line RGB", "255"});
    host->applyPreset(preset);
    EXPECT_EQ(host->pin(velmora::kPinHorizZoom).real, 1.0f);
    EXPECT_EQ(host->pin(velmora::kPinLineRgb).integer, 0xFFD200);
    // Modhost gets the preset's three pins and nothing of the zoom or line colour set above, so a
    // change that survived the preset would show up as differing pixels.
    const auto expected =
        modhostPaint({{"nodes", kShapedNodes}, {"Sustain Seg", "2"}, {"End Seg", "3"}}, {}, folder / "preset.png");
    ASSERT_TRUE(expected);
    EXPECT_EQ(differingPixels(host->paint(), *expected), 0u);
}

TEST_F(EditorUi, DoubledZoomShowsEachPixelOfModhostsPictureAsASquare)
{
    const auto expected = modhostPaint({{"nodes", kShapedNodes}}, {}, folder / "zoom.png");
    ASSERT_TRUE(expected);
    start();
    apply({"nodes", kShapedNodes});
    const daw_ui::Picture picture = host->paint();
    constexpr int kZoom = 2;
    // The window is exactly the doubled picture with no margin, so every pixel in it has a
    // counterpart in modhost's picture.
    cairo_surface_t* window =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width * kZoom, picture.height * kZoom);
    cairo_t* context = cairo_create(window);
    ASSERT_TRUE(daw_ui::showPicture(context, picture, kZoom));
    cairo_destroy(context);
    // The loop below reads the image's memory directly, so the drawing must be finished first.
    cairo_surface_flush(window);
    const unsigned char* shown = cairo_image_surface_get_data(window);
    const int stride = cairo_image_surface_get_stride(window);
    size_t differing = 0;
    for (int y = 0; y < picture.height * kZoom; ++y) {
        for (int x = 0; x < picture.width * kZoom; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, shown + y * stride + x * 4, 4);
            // Each 2 x 2 square shares one source pixel: window pixels (4, 2) to (5, 3) all come
            // from column 2 of row 1, which starts at byte (width + 2) * 3 of the RGB data.
            const unsigned char* rgb = expected->rgb.data() + ((y / kZoom) * expected->width + x / kZoom) * 3;
            // Built by shifts to match the RGB24 word, with red in bits 16 to 23: bytes 255, 210,
            // 0 make 0xFFD200. The unused top byte of the shown pixel is masked off in the
            // comparison.
            const uint32_t want = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
            differing += (pixel & 0xFFFFFF) != want;
        }
    }
    cairo_surface_destroy(window);
    EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace daw_ui_test
