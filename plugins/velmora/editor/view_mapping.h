// Where nodes land in the drawing area: scales, the sustain gap and the scroll offset.
// Painting and mouse hit testing both place nodes through this one mapping.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "framework/se_gui_base.h"

namespace velmora {

// The view's measures, in pixels unless they say otherwise.
inline constexpr int32_t kSustainGapPercent = 30;  // of the width, whatever the zoom
inline constexpr int32_t kHitBoxHalf = 6;          // a node takes presses this far around it
inline constexpr double kMarkerOffset = 3.5;       // a marker's corner from its node
inline constexpr int32_t kMarkerSide = 5;
// The status line's two digits, which a press can take hold of: the stage digit's box
// spans these columns and the last kDigitBoxHeight rows; the sustain digit's lies
// kSustainDigitShift further right.
inline constexpr int32_t kStageDigitLeft = 50, kStageDigitRight = 75;
inline constexpr int32_t kSustainDigitShift = 36;
inline constexpr int32_t kDigitBoxHeight = 30;

// Truncation toward zero that saturates instead of overflowing; NaN gives 0.
inline int32_t truncToInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Nearest integer, ties to even, saturating like truncToInt.
inline int32_t nearestInt(double value) { return truncToInt(std::nearbyint(value)); }

struct PixelRect {
    int32_t left, top, right, bottom;  // right and bottom exclusive
    bool contains(se::Point p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
};

struct NodeMarker {
    se::Point top_left;  // of the 5 x 5 square, sustain gap included
    bool beyond_right;   // its unshifted position lies right of the area: no marker from here on
};

class ViewMapping {
public:
    ViewMapping(int32_t width_px, int32_t height_px, float zoom, float scroll_px, int sustain_stage)
        : m_width(width_px), m_height(height_px), m_zoom(zoom), m_scroll(scroll_px), m_sustain(sustain_stage)
    {
    }

    // Pixels per time unit (10 ms) and per level unit, products in single precision:
    // 60 pixels give 0.59999996 per unit, not 0.6, and the node boxes follow.
    float xScale() const { return static_cast<float>(m_width) * 0.01f * m_zoom; }
    float yScale() const { return static_cast<float>(m_height) * 0.01f; }
    // The sustain gap: 30 % of the width whatever the zoom, in pixels and in time units.
    int32_t sustainGapPx() const { return truncToInt(static_cast<double>(m_width) * kSustainGapPercent * 0.01); }
    float sustainGapTimeUnits() const { return static_cast<float>(kSustainGapPercent) / m_zoom; }
    // Nodes after the sustain stage's last node sit one gap further right.
    bool shifted(int node) const { return node > m_sustain + 1; }

    // The polyline vertex of node `node` at (x, y); nodes after node 0 are pinned to the
    // right edge before the gap is added.
    se::Point lineVertex(int node, float x, float y) const
    {
        double fx = static_cast<double>(x * xScale()) + 0.5 - m_scroll;
        if (node > 0 && fx > m_width) fx = m_width;
        int32_t px = nearestInt(fx);
        if (shifted(node)) px = saturatingAdd(px, sustainGapPx());
        return {px, nearestInt(static_cast<double>(y * yScale()) + 0.5)};
    }

    NodeMarker marker(int node, float x, float y) const
    {
        int32_t mx = truncToInt(static_cast<double>(x * xScale()) - kMarkerOffset - m_scroll);
        const bool beyond = mx > m_width;
        if (shifted(node)) mx = saturatingAdd(mx, sustainGapPx());
        return {{mx, truncToInt(static_cast<double>(y * yScale()) - kMarkerOffset)}, beyond};
    }

    // The box a press must fall in to take hold of node `node`: 6 pixels each side.
    PixelRect hitBox(int node, float x, float y) const
    {
        const float t = shifted(node) ? x + sustainGapTimeUnits() : x;
        const double X = static_cast<double>(t * xScale());
        const double Y = static_cast<double>(y * yScale());
        return {truncToInt(X - kHitBoxHalf - m_scroll), truncToInt(Y - kHitBoxHalf), truncToInt(X + kHitBoxHalf - m_scroll),
                truncToInt(Y + kHitBoxHalf)};
    }

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

private:
    static int32_t saturatingAdd(int32_t a, int32_t b)
    {
        return truncToInt(static_cast<double>(a) + static_cast<double>(b));
    }

    int32_t m_width, m_height;
    float m_zoom, m_scroll;
    int m_sustain;
};

// The status-line digit boxes that a press can take hold of.
inline PixelRect stageDigitBox(int32_t height_px)
{
    return {kStageDigitLeft, truncToInt(static_cast<double>(height_px) - kDigitBoxHeight), kStageDigitRight, height_px};
}
inline PixelRect sustainDigitBox(int32_t height_px)
{
    return {kStageDigitLeft + kSustainDigitShift, truncToInt(static_cast<double>(height_px) - kDigitBoxHeight),
            kStageDigitRight + kSustainDigitShift, height_px};
}

}  // namespace velmora
