// Mouse editing: node drags, the status-line digits, and the view's scroll and zoom.
#include <algorithm>
#include <cmath>

#include "gui_module.h"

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
constexpr int kLastNode = kNodes - 1;

// The node that ends the envelope, kept inside the table whatever the pin held.
int endNodeIndex(int16_t end_stage) { return std::clamp(end_stage + 1, 0, kLastNode); }

}  // namespace

void GuiModule::mouseDown(const WindowInfo* window, int32_t flags, se::Point point)
{
    (void)flags;
    if (!window) return;
    m_lastMouseX = point.x;
    m_lastMouseY = point.y;
    m_downX = point.x;
    m_downY = point.y;
    m_heldNode = -1;

    // Node 0 never moves; hidden nodes after the end node can still be taken.
    const ViewMapping view = mapping(window->width, window->height);
    for (int i = 1; i <= kLastNode; ++i) {
        const EnvelopeNode& node = m_envelope.node[static_cast<size_t>(i)];
        if (view.hitBox(i, node.x, node.y).contains(point)) {
            m_heldNode = i;
            requestRedraw();
            break;
        }
    }
    if (stageDigitBox(window->height).contains(point)) {
        m_labelDrag = 0;
        m_labelSteps = 0;
    } else if (sustainDigitBox(window->height).contains(point)) {
        m_labelDrag = 1;
        m_labelSteps = 0;
    }
    callHost(HostCaptureMouse, 0, 0, const_cast<WindowInfo*>(window));
}

void GuiModule::mouseMove(const WindowInfo* window, int32_t flags, se::Point point)
{
    if (!window || !callHost(HostIsMouseCaptured, 0, 0, const_cast<WindowInfo*>(window))) return;
    if (m_heldNode >= 0)
        nodeDrag(*window, flags, point);
    else if (m_labelDrag >= 0)
        labelDrag(point);
    else if (flags & MouseLeftButton)
        viewDrag(flags, point);
}

void GuiModule::nodeDrag(const WindowInfo& window, int32_t flags, se::Point point)
{
    // An area without width or height has no pixel size to measure a move by.
    if (window.width <= 0 || window.height <= 0) return;
    if (window.width != m_cachedWidth) {
        m_cachedWidth = window.width;
        m_xUnitsPerPixel = 100.0f / static_cast<float>(m_cachedWidth);
    }
    if (window.height != m_cachedHeight) {
        m_cachedHeight = window.height;
        m_yUnitsPerPixel = 100.0f / static_cast<float>(m_cachedHeight);
    }
    const size_t k = static_cast<size_t>(m_heldNode);
    auto& nodes = m_envelope.node;
    const float inverse_zoom = 1.0f / m_horizZoom;
    float dt = static_cast<float>(int64_t{point.x} - m_lastMouseX) * m_xUnitsPerPixel * inverse_zoom;
    float dv = static_cast<float>(int64_t{point.y} - m_lastMouseY) * m_yUnitsPerPixel;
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
    const float right_edge = (static_cast<float>(m_cachedWidth) * m_xUnitsPerPixel + m_horizScroll) * inverse_zoom;
    if (t >= right_edge) t = right_edge;
    if (k > 0 && t <= nodes[k - 1].x + kSmallestTime) t = nodes[k - 1].x + kSmallestTime;
    const bool end_node = static_cast<int>(k) == m_envelope.end_stage + 1;
    if (!end_node && k + 1 < nodes.size() && t >= nodes[k + 1].x) t = nodes[k + 1].x;

    // Extreme zooms or loaded nodes must not leave a node that is not a number.
    if (std::isfinite(t)) nodes[k].x = t;
    if (std::isfinite(v)) nodes[k].y = v;
    m_lastMouseX = point.x;
    m_lastMouseY = point.y;
    publishNodes();
    requestRedraw();
}

void GuiModule::labelDrag(se::Point point)
{
    // Upward motion counts positive; the reference stays at the press.
    const int64_t steps = (int64_t{m_lastMouseY} - point.y) / kLabelStepPx;
    const int64_t d = steps - m_labelSteps;
    if (d == 0) return;
    const int64_t sustain = m_envelope.sustain_stage;
    if (m_labelDrag == 0) {
        // A stage index is never negative, whatever a restored sustain pin holds.
        const int64_t e = m_envelope.end_stage + d;
        if (e < kStages && e >= 0 && (e > sustain || sustain == kNoSustain))
            m_envelope.end_stage = static_cast<int16_t>(e);
        const int32_t before = pinInt(kPinEndSeg);
        if (m_envelope.end_stage > before) {
            auto& nodes = m_envelope.node;
            for (int c = 1; c <= std::min(m_envelope.end_stage + 1, kLastNode); ++c) {
                const size_t i = static_cast<size_t>(c);
                if (nodes[i - 1].x >= nodes[i].x) nodes[i].x = nodes[i - 1].x + kRespacing;
            }
        }
        pinHandle(kPinEndSeg).setInt(m_envelope.end_stage);
        publishNodes();
    } else {
        const int64_t n = sustain < 7 ? sustain + d : d;
        if (n < 0)
            m_envelope.sustain_stage = kNoSustain;
        else if (n < m_envelope.end_stage)
            m_envelope.sustain_stage = static_cast<int16_t>(n);
        pinHandle(kPinSustainSeg).setInt(m_envelope.sustain_stage);
    }
    m_labelSteps = static_cast<int32_t>(steps);
    requestRedraw();
}

void GuiModule::viewDrag(int32_t flags, se::Point point)
{
    const double dx = static_cast<double>(int64_t{point.x} - m_lastMouseX);
    if (flags & MouseShift) {
        const double zoom = m_horizZoom + dx * m_horizZoom * kZoomPerPixel;
        if (!(zoom >= kSmallestDragZoom && zoom <= kLargestDragZoom)) return;
        m_horizZoom = static_cast<float>(zoom);
        pinHandle(kPinHorizZoom).setFloat(m_horizZoom);
    } else {
        double scroll = -dx;
        if (flags & MouseRightButton) scroll *= kFastScroll;
        scroll += m_horizScroll;
        if (scroll < 0.0) scroll = 0.0;
        // Scrolling has no upper bound, but the offset stays a finite float.
        m_horizScroll = static_cast<float>(std::min<double>(scroll, std::numeric_limits<float>::max()));
        pinHandle(kPinHorizScroll).setFloat(m_horizScroll);
    }
    m_lastMouseX = point.x;
    m_lastMouseY = point.y;
    requestRedraw();
}

void GuiModule::mouseUp(const WindowInfo* window, int32_t flags, se::Point point)
{
    callHost(HostReleaseMouse, 0, 0, const_cast<WindowInfo*>(window));
    if (m_heldNode != -1) {
        m_lastUpX = point.x;
        m_lastUpY = point.y;
    } else if ((flags & MouseCtrl) && point.x == m_downX && point.y == m_downY) {
        resetView();
    } else if (point.x == m_lastUpX && point.y == m_lastUpY && point.x != 0 && point.y != 0) {
        fitView();
        m_lastUpX = 0;
        m_lastUpY = 0;
    } else {
        m_lastUpX = point.x;
        m_lastUpY = point.y;
    }
    m_labelDrag = -1;
    m_heldNode = -1;
    requestRedraw();
}

void GuiModule::resetView()
{
    m_horizScroll = 0.0f;
    pinHandle(kPinHorizScroll).setFloat(m_horizScroll);
    m_horizZoom = 1.0f;
    pinHandle(kPinHorizZoom).setFloat(m_horizZoom);
}

void GuiModule::fitView()
{
    m_horizScroll = 0.0f;
    pinHandle(kPinHorizScroll).setFloat(m_horizScroll);
    const float end_time = m_envelope.node[static_cast<size_t>(endNodeIndex(m_envelope.end_stage))].x;
    const float zoom = 80.0f / (end_time + 30.0f);
    // An end node at -30 units or before (only a node text can put it there) has no
    // fit; the view returns to its default zoom instead.
    m_horizZoom = std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f;
    pinHandle(kPinHorizZoom).setFloat(m_horizZoom);
}

}  // namespace velmora
