// Mouse editing: node drags, the status-line digits, and the view's scroll and zoom.
#include <algorithm>
#include <cmath>

#include "velmora/editor/gui_module.h"

namespace velmora {
namespace {

constexpr float kSmallestTime = 0.05f;      // time units, also the least gap after a node
constexpr double kFineFactor = 0.1;         // Ctrl
constexpr int64_t kLabelStepPx = 4;
constexpr double kZoomPerPixel = 0.01;      // of the present zoom
constexpr double kSmallestDragZoom = 0.01;
constexpr double kLargestDragZoom = 100.0;
constexpr int64_t kFastScroll = 10;         // right button
constexpr float kRespacing = 10.0f;         // time units given to stages coming back

}  // namespace

void GuiModule::mouseDown(const WindowInfo* window, int32_t flags, se::Point point)
{
    (void)flags;
    if (!window) return;
    last_mouse_x = point.x;
    last_mouse_y = point.y;
    down_x = point.x;
    down_y = point.y;
    held_node = kNoNodeHeld;

    // Node 0 never moves; hidden nodes after the end node can still be taken.
    const ViewMapping view = mapping(window->width, window->height);
    for (int i = 1; i <= kLastNode; ++i) {
        const EnvelopeNode& node = envelope.node[static_cast<size_t>(i)];
        if (view.hitBox(i, node.x, node.y).contains(point)) {
            held_node = i;
            requestRedraw();
            break;
        }
    }
    if (stageDigitBox(window->height).contains(point)) {
        label_drag = kStageDigitDrag;
        label_steps = 0;
    } else if (sustainDigitBox(window->height).contains(point)) {
        label_drag = kSustainDigitDrag;
        label_steps = 0;
    }
    captureMouse(window);
}

void GuiModule::mouseMove(const WindowInfo* window, int32_t flags, se::Point point)
{
    if (!window || !mouseCaptured(window)) return;
    if (held_node >= 0)
        nodeDrag(*window, flags, point);
    else if (label_drag >= 0)
        labelDrag(point);
    else if (flags & MouseLeftButton)
        viewDrag(flags, point);
}

void GuiModule::nodeDrag(const WindowInfo& window, int32_t flags, se::Point point)
{
    // A drag maps pixels itself rather than through ViewMapping, on purpose: it measures a
    // move in the editor's own cached time units per pixel (100 / W, kept from call to call
    // in x_units_per_pixel), and its right bound adds the scroll offset, in pixels, to a
    // time in units before it divides by the zoom: (W x units per pixel + s) / z. ViewMapping
    // places nodes with its own single-precision scales and takes the scroll as pixels, so
    // it would bound a drag elsewhere; the arithmetic here is the drag's own, to the bit.
    // An area without width or height has no pixel size to measure a move by.
    if (window.width <= 0 || window.height <= 0) return;
    if (window.width != cached_width) {
        cached_width = window.width;
        x_units_per_pixel = 100.0f / static_cast<float>(cached_width);
    }
    if (window.height != cached_height) {
        cached_height = window.height;
        y_units_per_pixel = 100.0f / static_cast<float>(cached_height);
    }
    const size_t k = static_cast<size_t>(held_node);
    auto& nodes = envelope.node;
    const float inverse_zoom = 1.0f / horiz_zoom;
    float dt = static_cast<float>(int64_t{point.x} - last_mouse_x) * x_units_per_pixel * inverse_zoom;
    float dv = static_cast<float>(int64_t{point.y} - last_mouse_y) * y_units_per_pixel;
    if (flags & MouseCtrl) {
        dt = static_cast<float>(dt * kFineFactor);
        dv = static_cast<float>(dv * kFineFactor);
    }

    float v = nodes[k].y + dv;
    if (v <= 0.0f)
        v = 0.0f;
    else if (v >= 100.0f)
        v = 100.0f;

    // Each later bound overrides the earlier ones.
    float t = nodes[k].x + dt;
    if (t <= kSmallestTime) t = kSmallestTime;
    const float right_edge = (static_cast<float>(cached_width) * x_units_per_pixel + horiz_scroll) * inverse_zoom;
    if (t >= right_edge) t = right_edge;
    if (k > 0 && t <= nodes[k - 1].x + kSmallestTime) t = nodes[k - 1].x + kSmallestTime;
    const bool end_node = static_cast<int>(k) == endNodeIndex(envelope.end_stage);
    if (!end_node && k + 1 < nodes.size() && t >= nodes[k + 1].x) t = nodes[k + 1].x;

    // Extreme zooms or loaded nodes must not leave a node that is not a number.
    if (std::isfinite(t)) nodes[k].x = t;
    if (std::isfinite(v)) nodes[k].y = v;
    last_mouse_x = point.x;
    last_mouse_y = point.y;
    publishNodes();
    requestRedraw();
}

void GuiModule::labelDrag(se::Point point)
{
    // Upward motion counts positive; the reference stays at the press.
    const int64_t steps = (int64_t{last_mouse_y} - point.y) / kLabelStepPx;
    const int64_t d = steps - label_steps;
    if (d == 0) return;
    const int64_t sustain = envelope.sustain_stage;
    if (label_drag == kStageDigitDrag) {
        // A stage index is never negative, whatever a restored sustain pin holds.
        const int64_t e = envelope.end_stage + d;
        if (e < kStages && e >= 0 && (e > sustain || sustain == kNoSustain))
            envelope.end_stage = static_cast<int16_t>(e);
        const int16_t before = pinInt16(kPinEndSeg);
        if (envelope.end_stage > before) {
            auto& nodes = envelope.node;
            for (int c = 1; c <= endNodeIndex(envelope.end_stage); ++c) {
                const size_t i = static_cast<size_t>(c);
                if (nodes[i - 1].x >= nodes[i].x) nodes[i].x = nodes[i - 1].x + kRespacing;
            }
        }
        pinHandle(kPinEndSeg).setInt(envelope.end_stage);
        publishNodes();
    } else {
        const int64_t n = sustain < 7 ? sustain + d : d;
        if (n < 0)
            envelope.sustain_stage = kNoSustain;
        else if (n < envelope.end_stage)
            envelope.sustain_stage = static_cast<int16_t>(n);
        pinHandle(kPinSustainSeg).setInt(envelope.sustain_stage);
    }
    label_steps = static_cast<int32_t>(steps);
    requestRedraw();
}

void GuiModule::viewDrag(int32_t flags, se::Point point)
{
    const double dx = static_cast<double>(int64_t{point.x} - last_mouse_x);
    if (flags & MouseShift) {
        const double zoom = horiz_zoom + dx * horiz_zoom * kZoomPerPixel;
        if (!(zoom >= kSmallestDragZoom && zoom <= kLargestDragZoom)) return;
        horiz_zoom = static_cast<float>(zoom);
        pinHandle(kPinHorizZoom).setFloat(horiz_zoom);
    } else {
        double scroll = -dx;
        if (flags & MouseRightButton) scroll *= kFastScroll;
        scroll += horiz_scroll;
        if (scroll < 0.0) scroll = 0.0;
        // Scrolling has no upper bound, but the offset stays a finite float.
        horiz_scroll = static_cast<float>(std::min<double>(scroll, std::numeric_limits<float>::max()));
        pinHandle(kPinHorizScroll).setFloat(horiz_scroll);
    }
    last_mouse_x = point.x;
    last_mouse_y = point.y;
    requestRedraw();
}

void GuiModule::mouseUp(const WindowInfo* window, int32_t flags, se::Point point)
{
    releaseMouse(window);
    if (held_node != kNoNodeHeld) {
        last_up_x = point.x;
        last_up_y = point.y;
    } else if ((flags & MouseCtrl) && point.x == down_x && point.y == down_y) {
        resetView();
    } else if (point.x == last_up_x && point.y == last_up_y && point.x != 0 && point.y != 0) {
        fitView();
        last_up_x = 0;
        last_up_y = 0;
    } else {
        last_up_x = point.x;
        last_up_y = point.y;
    }
    label_drag = kNoLabelDrag;
    held_node = kNoNodeHeld;
    requestRedraw();
}

void GuiModule::resetView()
{
    horiz_scroll = 0.0f;
    pinHandle(kPinHorizScroll).setFloat(horiz_scroll);
    horiz_zoom = 1.0f;
    pinHandle(kPinHorizZoom).setFloat(horiz_zoom);
}

void GuiModule::fitView()
{
    horiz_scroll = 0.0f;
    pinHandle(kPinHorizScroll).setFloat(horiz_scroll);
    const float end_time = envelope.node[static_cast<size_t>(endNodeIndex(envelope.end_stage))].x;
    const float zoom = 80.0f / (end_time + 30.0f);
    // An end node at -30 units or before (only a node text can put it there) has no
    // fit; the view returns to its default zoom instead.
    horiz_zoom = std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f;
    pinHandle(kPinHorizZoom).setFloat(horiz_zoom);
}

}  // namespace velmora
