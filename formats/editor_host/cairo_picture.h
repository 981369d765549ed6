// An editor picture shown through Cairo: its pixels (B, G, R, 0 in memory, which is
// Cairo's RGB24 on a little-endian machine) as an image, at 1:1 or at an integer zoom in
// which each pixel becomes a zoom x zoom square, and window positions back to pixels.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "formats/editor_host/editor_host.h"

namespace daw_ui {

inline constexpr int kLargestZoom = 8;

// The integer zoom for a display's scale factor: the nearest whole number, 1 to 8.
int zoomFor(double scale_factor);

// Draws the picture with its top-left at the context's origin; false (drawing nothing)
// for an empty picture or when Cairo cannot make the image.
bool showPicture(cairo_t* context, const Picture& picture, int zoom);

// A window position (pixels of a zoomed picture) as a drawing-area pixel: floor(p / zoom).
int32_t areaPixel(double window_px, int zoom);

}  // namespace daw_ui
