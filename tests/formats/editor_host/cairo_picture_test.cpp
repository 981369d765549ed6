// The picture through Cairo: B, G, R, 0 bytes shown as RGB24 pixels, nearest-neighbour
// zoom, and window positions back to drawing-area pixels.
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "formats/editor_host/cairo_picture.h"

namespace {

// The surface must be flushed before this reads its memory. An RGB24 pixel is a 32-bit word in the
// machine's own byte order, so copying it whole gives 0xRRGGBB on either endianness.
uint32_t shownPixel(cairo_surface_t* surface, int x, int y)
{
    uint32_t pixel;
    std::memcpy(&pixel, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
    // Cairo leaves the top byte of an RGB24 pixel unused, so it is masked off before comparing.
    return pixel & 0xFFFFFF;
}

TEST(CairoPicture, PixelsShowAsTheirColourAtEveryZoom)
{
    // 3 x 2 pixels, B, G, R, 0 each: red, green, blue / white, black, grey.
    const std::vector<uint8_t> bytes = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0,
                                        255, 255, 255, 0, 0, 0, 0, 0, 128, 128, 128, 0};
    const uint32_t colours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0x000000, 0x808080}};
    const daw_ui::Picture picture{bytes.data(), 3, 2};
    for (const int zoom : {1, 2, 3}) {
        SCOPED_TRACE(zoom);
        // One column and one row more than the zoomed picture needs: at zoom 2 the window is 7 x
        // 5, and column 6 and row 4 must stay yellow.
        cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3 * zoom + 1, 2 * zoom + 1);
        cairo_t* context = cairo_create(window);
        // Beside the picture the window keeps what it had.
        cairo_set_source_rgb(context, 1.0, 1.0, 0.0);
        cairo_paint(context);
        ASSERT_TRUE(daw_ui::showPicture(context, picture, zoom));
        cairo_destroy(context);
        // Pending drawing has to reach the image's memory before the pixels are read directly.
        cairo_surface_flush(window);
        for (int y = 0; y < 2 * zoom + 1; ++y) {
            for (int x = 0; x < 3 * zoom + 1; ++x) {
                const bool inside = x < 3 * zoom && y < 2 * zoom;
                // Integer division maps a window pixel to its source: at zoom 3, (5, 2) shows
                // colours[0][1], the green one.
                EXPECT_EQ(shownPixel(window, x, y), inside ? colours[y / zoom][x / zoom] : 0xFFFF00u)
                    << x << "," << y;
            }
        }
        cairo_surface_destroy(window);
    }
}

TEST(CairoPicture, EmptyPictureDrawsNothing)
{
    cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* context = cairo_create(window);
    EXPECT_FALSE(daw_ui::showPicture(context, daw_ui::Picture{}, 1));
    const uint8_t pixel[4] = {};
    // Pixels are given here but the width is 0, so the size alone must stop the drawing.
    EXPECT_FALSE(daw_ui::showPicture(context, daw_ui::Picture{pixel, 0, 1}, 1));
    EXPECT_FALSE(daw_ui::showPicture(nullptr, daw_ui::Picture{pixel, 1, 1}, 1));
    cairo_destroy(context);
    cairo_surface_destroy(window);
}

TEST(CairoPicture, ZoomForScaleFactor)
{
    // Halves round up (1.25 gives 1, 1.5 gives 2) and the result stays within 1 to 8. Infinity
    // gives 1, not the upper limit.
    const struct {
        double scale;
        int zoom;
    } cases[] = {{1.0, 1}, {1.25, 1}, {1.5, 2}, {2.0, 2}, {3.0, 3}, {0.5, 1}, {0.0, 1}, {-2.0, 1}, {100.0, 8},
                 {std::nan(""), 1}, {std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) EXPECT_EQ(daw_ui::zoomFor(c.scale), c.zoom) << c.scale;
}

TEST(CairoPicture, WindowPositionsAsAreaPixels)
{
    // The quotient is rounded down, not towards zero: -0.5 at zoom 1 is -1, so a position just
    // outside the area does not become its pixel 0. Huge values stop at 1000000000 and NaN gives
    // 0.
    const struct {
        double window;
        int zoom;
        int32_t area;
    } cases[] = {{0.0, 1, 0}, {399.0, 1, 399}, {3.0, 2, 1}, {3.9, 2, 1}, {4.0, 2, 2}, {-1.0, 2, -1},
                 {-0.5, 1, -1}, {1e12, 1, 1000000000}, {std::nan(""), 2, 0}};
    for (const auto& c : cases) EXPECT_EQ(daw_ui::areaPixel(c.window, c.zoom), c.area) << c.window << " / " << c.zoom;
}

}  // namespace
