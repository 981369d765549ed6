/*
 * Copies a finished four-bytes-per-pixel picture into a temporary cairo image and paints it at the
 * context's origin, enlarged by a whole-number zoom. zoomFor derives that zoom from a display
 * scale, and areaPixel goes back from a window coordinate to a picture pixel. Painting and mapping
 * back clamp the zoom alike, so both must be given the same one to agree.
 */
#include "formats/editor_host/cairo_picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace daw_ui {

static_assert(std::endian::native == std::endian::little, "B, G, R, 0 in memory is RGB24 only on little-endian machines");

int zoomFor(double scale_factor)
{
    if (!std::isfinite(scale_factor) || scale_factor < 1.0) return 1;
    return static_cast<int>(std::clamp(std::lround(scale_factor), 1L, static_cast<long>(kLargestZoom)));
}

bool showPicture(cairo_t* context, const Picture& picture, int zoom)
{
    if (!context || !picture.pixels || picture.width < 1 || picture.height < 1) return false;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    cairo_surface_flush(image);
    unsigned char* rows = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    // Source rows are packed, but cairo's stride may be wider than width * 4, so each row is
    // copied by itself.
    const size_t row_bytes = static_cast<size_t>(picture.width) * 4;
    for (int32_t y = 0; y < picture.height; ++y)
        std::memcpy(rows + static_cast<size_t>(y) * static_cast<size_t>(stride),
                    picture.pixels + static_cast<size_t>(y) * row_bytes, row_bytes);
    cairo_surface_mark_dirty(image);

    cairo_save(context);
    const double scale = std::clamp(zoom, 1, kLargestZoom);
    cairo_scale(context, scale, scale);
    cairo_set_source_surface(context, image, 0.0, 0.0);
    // Nearest neighbour: a zoom of 2 is each pixel doubled, with no blend of neighbours.
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(context, 0.0, 0.0, picture.width, picture.height);
    cairo_fill(context);
    cairo_restore(context);
    cairo_surface_destroy(image);
    return true;
}

int32_t areaPixel(double window_px, int zoom)
{
    if (!std::isfinite(window_px)) return 0;
    // Floor, not truncation: at zoom 2, 5 gives pixel 2 and -1 gives -1, so a position just before
    // the area doesn't land on pixel 0.
    const double pixel = std::floor(window_px / std::clamp(zoom, 1, kLargestZoom));
    return static_cast<int32_t>(std::clamp(pixel, -1.0e9, 1.0e9));
}

}  // namespace daw_ui
