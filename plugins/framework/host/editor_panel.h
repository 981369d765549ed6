// The surface a host lends an editor for a paint call, as every host of the editor
// readies it.
#pragma once

#include <cstdint>

#include "framework/se_abi.h"
#include "platform/drawing.h"

namespace se::host {

// What shows where an editor paints no background of its own.
inline constexpr platform::Colour kPanelColour = 0xC0C0C0;

// The surface lent for a drawing area of W x H pixels is W + 1 by H + 1, for the editor
// draws level 0 and the time axis on row H and its right edge on column W. A side no
// surface can have stays as it is, to be refused.
constexpr int32_t surfaceSide(int32_t area_side) { return area_side < INT32_MAX ? area_side + 1 : area_side; }
constexpr int32_t surfaceWidth(const WindowInfo& area) { return surfaceSide(area.width); }
constexpr int32_t surfaceHeight(const WindowInfo& area) { return surfaceSide(area.height); }

// [editor] Readies a surface as the host's panel before it is lent to an editor: filled
// with the panel colour, in transparent background mode. A host paints its panel before
// the editor and keeps one drawing surface for it, so the editor meets the state its own
// last paint left: transparent background mode, set by its status line. A fresh context
// would be opaque with a white background colour, and then the first paint alone would
// show the level labels on white cells and white gaps in the dash-dot hold line and the
// dotted tail, with the real GDI as with ours. Readied this way, every paint looks like
// the steady one.
inline void preparePanel(platform::DeviceContext dc, int32_t width, int32_t height)
{
    const platform::DrawObjectOwner panel(platform::createSolidBrush(kPanelColour));
    platform::fillRect(dc, platform::Rect{0, 0, width, height}, panel.get());
    platform::setBkMode(dc, platform::kBackgroundTransparent);
}

}  // namespace se::host
