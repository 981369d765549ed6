// The editor's picture, in this order: background, grid and level labels, the envelope
// with its sustain stage and hold, the tail, the node markers, the status line and, while
// a node is held, its readout. Everything is drawn on the device context the host lends
// to one paint; every object made here is deleted before the paint returns, and the
// context ends with the pen and font it came with.
#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string_view>

#include "velmora/editor/gui_module.h"
#include "velmora/editor/time_ticks.h"

namespace velmora {
namespace {

using platform::DeviceContext;
using platform::DrawObjectOwner;
using platform::SelectionGuard;

constexpr char kFace[] = "Arial";
// Windows logical heights: negative is the character height in pixels.
constexpr int32_t kLabelFontHeight = -8;
constexpr int32_t kStatusFontHeight = -9;

constexpr int32_t kLevelAxisX = 1;
constexpr int32_t kLevelTickSteps = 20;           // i = 0, 2 ... 20: every 10 level units
constexpr int32_t kLongLevelTickPx = 6, kShortLevelTickPx = 3;
constexpr int32_t kLabelsAboveHeight = 30;        // smaller areas get no labels
constexpr int32_t kLabelLeft = 3, kLabelRaise = 2;
constexpr int kLabels = 6;                        // 0, 2 ... 10
constexpr double kLabelSpacing = 0.2;             // of the height
constexpr int32_t kStatusLeft = 20, kStatusRaise = 14;
constexpr int32_t kReadoutTop = 2;

// The status line's characters: the stage count by end_stage, the sustain stage by
// sustain_stage + 1 (or none). Both tables end in '!', which also stands for a stage
// value that neither table reaches (an end stage outside 0-8, a sustain stage below -1).
constexpr std::string_view kStageChars = "12345678!";
constexpr std::string_view kSustainChars = "-1234567!";
constexpr char kNoSuchStage = '!';
constexpr int kLastSustainShown = 6;              // 7 and above show '-'

// Coordinates are 32-bit; sums that would leave that range stop at its ends.
int32_t clampPx(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
int32_t offsetPx(int32_t base, int64_t offset) { return clampPx(int64_t{base} + offset); }

platform::Colour colourOf(int32_t rgb) { return static_cast<platform::Colour>(rgb); }

void drawLine(DeviceContext dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    platform::moveTo(dc, x0, y0);
    platform::lineTo(dc, x1, y1);
}

char stageChar(int16_t end_stage)
{
    return end_stage >= 0 && end_stage < static_cast<int>(kStageChars.size()) ? kStageChars[static_cast<size_t>(end_stage)]
                                                                               : kNoSuchStage;
}

char sustainChar(int16_t sustain_stage)
{
    if (sustain_stage > kLastSustainShown) return kSustainChars[0];
    const int index = sustain_stage + 1;
    return index >= 0 ? kSustainChars[static_cast<size_t>(index)] : kNoSuchStage;
}

// A formatted text in a buffer that holds any value it is given: a float has at most 39
// digits before the point, so the readout's three numbers and its words take well under
// 200 characters; snprintf bounds the rest.
struct Text {
    std::array<char, 256> chars{};
    int length = 0;
    std::string_view view() const
    {
        return {chars.data(), static_cast<size_t>(std::clamp(length, 0, static_cast<int>(chars.size()) - 1))};
    }
};

template <typename... Values>
Text format(const char* pattern, Values... values)
{
    Text text;
    text.length = std::snprintf(text.chars.data(), text.chars.size(), pattern, values...);
    return text;
}

// The held node's level on the 0-10 scale, the duration in ms of the stage that ends at
// it and the time of the end node in ms; the stage duration gains decimals with zoom.
Text readoutText(const std::array<EnvelopeNode, kNodes>& node, int held, int16_t end_stage, float zoom)
{
    // All three in double from the node fields: a single-precision product would round
    // 1.3449999 ms up to "1.35".
    auto x = [&](int k) { return static_cast<double>(node[static_cast<size_t>(k)].x); };
    const double level = 10.0 - static_cast<double>(node[static_cast<size_t>(held)].y) * 0.1;
    const double stage_ms = held > 0 ? (x(held) - x(held - 1)) * 10.0 : 0.0;
    const double envelope_ms = x(endNodeIndex(end_stage)) * 10.0;
    const char* pattern = zoom <= 5.0f    ? "LVL=%4.1f  SEG=%4.0f ms  ENV=%4.0f ms"
                          : zoom <= 50.0f ? "LVL=%4.1f  SEG=%4.1f ms  ENV=%4.0f ms"
                                          : "LVL=%4.1f  SEG=%4.2f ms  ENV=%4.0f ms";
    return format(pattern, level, stage_ms, envelope_ms);
}

}  // namespace

void GuiModule::paint(intptr_t device_context, const WindowInfo* window)
{
    if (window) paintView(static_cast<DeviceContext>(device_context), *window);
}

void GuiModule::paintView(DeviceContext dc, const WindowInfo& window) const
{
    using namespace platform;
    const int32_t W = window.width, H = window.height;
    // A sustain stage below -1 is drawn as -1 (the hold starts at node 0), so that node 0
    // stays where its line starts.
    const int sustain = std::max<int>(envelope.sustain_stage, -1);
    const ViewMapping view(W, H, horiz_zoom, horiz_scroll, sustain);
    const int32_t gap = view.sustainGapPx();
    // The line and the markers reach the end node. An end stage below -1 (only a host's
    // pin can hold one) has no end node, not even node 0: nothing is marked.
    const int last_node = envelope.end_stage < -1 ? -1 : endNodeIndex(envelope.end_stage);
    const auto& node = envelope.node;
    auto at = [&](int i) -> const EnvelopeNode& { return node[static_cast<size_t>(i)]; };

    // A negative background colour leaves what the host drew underneath.
    if (bkgd_rgb >= 0) {
        DrawObjectOwner brush(createSolidBrush(colourOf(bkgd_rgb)));
        fillRect(dc, Rect{0, 0, offsetPx(W, 1), offsetPx(H, 1)}, brush.get());
    }

    drawGrid(dc, window);

    // Every owner is declared before the selections, so that on any way out the context
    // gets its own objects back before these are deleted.
    DrawObjectOwner line_pen(createPen(kPenSolid, 1, colourOf(line_rgb)));
    DrawObjectOwner sustain_pen(createPen(kPenSolid, 1, colourOf(node_rgb)));
    DrawObjectOwner hold_pen(createPen(kPenDashDot, 1, colourOf(node_rgb)));
    DrawObjectOwner tail_pen, marker_pen, status_font, readout_font;
    SelectionGuard pen_kept(dc, line_pen.get());

    // The envelope: the sustain stage's segment in the node colour, then the hold across
    // the gap at its last node's level, and every later node one gap further right.
    se::Point last = view.lineVertex(0, at(0).x, at(0).y);
    moveTo(dc, last.x, last.y);
    bool hold_drawn = false;
    for (int i = 1; i <= last_node; ++i) {
        const se::Point vertex = view.lineVertex(i, at(i).x, at(i).y);
        if (i == sustain + 1) selectObject(dc, sustain_pen.get());
        if (view.shifted(i) && !hold_drawn) {
            selectObject(dc, hold_pen.get());
            sustain_pen.reset();
            lineTo(dc, offsetPx(last.x, gap), last.y);
            selectObject(dc, line_pen.get());
            hold_drawn = true;
        }
        lineTo(dc, vertex.x, vertex.y);
        last = vertex;
    }

    // The tail: Amp drops to level 0 at the bottom edge, Mod stays level to the right edge.
    tail_pen.reset(createPen(kPenDot, 1, colourOf(tail_rgb)));
    selectObject(dc, tail_pen.get());
    hold_pen.reset();
    line_pen.reset();
    sustain_pen.reset();
    if (envelope.amp_mod == 0) lineTo(dc, last.x, H);
    else lineTo(dc, W, last.y);

    // Markers, up to the first node whose marker lies right of the area.
    marker_pen.reset(createPen(kPenSolid, 1, colourOf(node_rgb)));
    selectObject(dc, marker_pen.get());
    tail_pen.reset();
    for (int j = 0; j <= last_node; ++j) {
        const NodeMarker marker = view.marker(j, at(j).x, at(j).y);
        if (marker.beyond_right) break;
        const int32_t x0 = marker.top_left.x, y0 = marker.top_left.y;
        const int32_t x1 = offsetPx(x0, kMarkerSide), y1 = offsetPx(y0, kMarkerSide);
        const Point square[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        polyline(dc, square, 5);
    }

    status_font.reset(createFont(kFace, kStatusFontHeight));
    SelectionGuard font_kept(dc, status_font.get());
    setTextColor(dc, colourOf(text_rgb));
    setBkMode(dc, kBackgroundTransparent);
    setTextAlign(dc, kTextAlignLeftTop);
    const Text status =
        format("STAGES: %c  SUS: %c", stageChar(envelope.end_stage), sustainChar(envelope.sustain_stage));
    textOut(dc, kStatusLeft, offsetPx(H, -kStatusRaise), status.view());

    // The readout is the only sign of a held node; it is centred by its measured width.
    if (held_node >= 0 && held_node < kNodes) {
        readout_font.reset(createFont(kFace, kStatusFontHeight));
        SelectionGuard status_font_kept(dc, readout_font.get());
        const Text readout = readoutText(node, held_node, envelope.end_stage, horiz_zoom);
        Size extent;
        textExtent(dc, readout.view(), &extent);
        textOut(dc, clampPx((int64_t{W} - extent.cx) / 2), kReadoutTop, readout.view());
        status_font_kept.restore();
        readout_font.reset();
    }

    font_kept.restore();
    status_font.reset();
    pen_kept.restore();
    marker_pen.reset();
}

void GuiModule::drawGrid(DeviceContext dc, const WindowInfo& window) const
{
    using namespace platform;
    const int32_t W = window.width, H = window.height;
    {
        DrawObjectOwner grid_pen(createPen(kPenSolid, 1, colourOf(text_rgb)));
        SelectionGuard pen_kept(dc, grid_pen.get());
        drawLine(dc, 0, H, W, H);
        drawLine(dc, kLevelAxisX, 0, kLevelAxisX, H);
        // Ticks only where the context can show them; a context with no clip box shows
        // nothing at all.
        Rect visible;
        if (clipBox(dc, &visible) && visible.left < visible.right) {
            TimeTicks(W, horiz_zoom, horiz_scroll).eachInArea(
                [&](const TimeTick& tick) { drawLine(dc, tick.x, offsetPx(H, -tick.length_px), tick.x, H); },
                visible.left, offsetPx(visible.right, -1));
        }
        for (int i = 0; i <= kLevelTickSteps; i += 2) {
            const int32_t y = offsetPx(H, -int64_t{truncToInt(0.1 * i * 0.5 * H)});
            const int32_t length = i % 5 == 0 ? kLongLevelTickPx : kShortLevelTickPx;
            drawLine(dc, kLevelAxisX, y, kLevelAxisX + length, y);
        }
        pen_kept.restore();
        grid_pen.reset();
    }

    if (H <= kLabelsAboveHeight) return;
    DrawObjectOwner label_font(createFont(kFace, kLabelFontHeight));
    SelectionGuard font_kept(dc, label_font.get());
    setTextColor(dc, colourOf(text_rgb));
    float raise = 0.0f;  // accumulated in single precision
    for (int k = 0; k < kLabels; ++k) {
        const Text label = format("%3.0f", 2.0 * k);
        textOut(dc, kLabelLeft, offsetPx(H, -(int64_t{kLabelRaise} + truncToInt(raise))), label.view());
        raise = static_cast<float>(raise + kLabelSpacing * H);
    }
    font_kept.restore();
    label_font.reset();
}

}  // namespace velmora
