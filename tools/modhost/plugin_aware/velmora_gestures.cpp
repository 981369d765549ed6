/*
 * Turns a drag of an envelope node into mouse events on the editor. nodePressPoint rebuilds the
 * editor's view from the pin values the host keeps, then searches the node's box for a pixel that
 * no lower-numbered node covers. dragNode parses the gesture's words, asks for that pixel, presses
 * there and moves. Both return false on failure, with the reason in `why` unless it is null.
 */
#include "plugin_aware/velmora_gestures.h"

#include <climits>
#include <cmath>

#include "modhost/editor_script.h"
#include "velmora/editor/envelope_record.h"
#include "velmora/editor/node_text.h"
#include "velmora/editor/view_mapping.h"
#include "velmora/pins.h"

namespace modhost::velmora {
namespace {

// The value the host keeps for one of the envelope's pins, by its name; null when the
// library has no such pin.
const PinValue* pinValueOf(const EditorInstance& editor, ::velmora::EnvelopePin pin)
{
    // Found by name, so a pin's index in the library need not match its row in kPinRows.
    const int declared = editor.findPin(::velmora::kPinRows[pin].name);
    return declared < 0 ? nullptr : &editor.pinValue(declared);
}

}  // namespace

bool nodePressPoint(const EditorInstance& editor, int node, int32_t& x, int32_t& y, std::string* why)
{
    using ::velmora::kNodes;
    // Node 0 is refused, and the cover test below starts at node 1, so it hides no other node
    // either.
    if (node < 1 || node >= kNodes) {
        if (why) *why = "nodes 1 to 8 can be taken";
        return false;
    }
    const PinValue* nodes_pin = pinValueOf(editor, ::velmora::kPinNodes);
    const PinValue* zoom_pin = pinValueOf(editor, ::velmora::kPinHorizZoom);
    const PinValue* scroll_pin = pinValueOf(editor, ::velmora::kPinHorizScroll);
    const PinValue* sustain_pin = pinValueOf(editor, ::velmora::kPinSustainSeg);
    if (!nodes_pin || !zoom_pin || !scroll_pin || !sustain_pin) {
        if (why) *why = "the plug-in has no envelope editor pins";
        return false;
    }
    // The editor's nodes are those its node text gives, from its initial record; its
    // zoom is the pin's unless that is unusable, when it takes 1.
    ::velmora::EnvelopeRecord record = ::velmora::EnvelopeRecord::initial();
    ::velmora::readNodeText(nodes_pin->text, record.node);
    const float zoom = std::isfinite(zoom_pin->real) && zoom_pin->real > 0.0f ? zoom_pin->real : 1.0f;
    // Unlike the zoom, a zero or negative scroll is kept; only NaN or an infinity becomes 0.
    const float scroll = std::isfinite(scroll_pin->real) ? scroll_pin->real : 0.0f;
    const WindowInfo& window = editor.window();
    const ::velmora::ViewMapping view(window.width, window.height, zoom, scroll,
                                      static_cast<int16_t>(sustain_pin->integer));

    auto box = [&](int i) { return view.hitBox(i, record.node[static_cast<size_t>(i)].x, record.node[static_cast<size_t>(i)].y); };
    const ::velmora::PixelRect target = box(node);
    // Nearest the box's centre first, so that an uncovered node is pressed on its spot.
    const int64_t cx = (int64_t{target.left} + target.right) / 2, cy = (int64_t{target.top} + target.bottom) / 2;
    bool found = false;
    int64_t best = 0;
    // The right and bottom edges are excluded: a box from 10 to 18 tries 10 to 17 around centre
    // 14. An empty box tries nothing and leaves `found` false.
    for (int64_t py = target.top; py < target.bottom; ++py) {
        for (int64_t px = target.left; px < target.right; ++px) {
            const se::Point p{static_cast<int32_t>(px), static_cast<int32_t>(py)};
            bool covered = false;
            for (int i = 1; i < node && !covered; ++i) covered = box(i).contains(p);
            const int64_t distance = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            // A strict comparison, so of equally near pixels the first in row order wins. x and y
            // are written only here, so a failed search leaves the caller's values alone.
            if (!covered && (!found || distance < best)) {
                found = true;
                best = distance;
                x = p.x;
                y = p.y;
            }
        }
    }
    if (!found && why) *why = "node " + std::to_string(node) + " lies under an earlier node and cannot be taken";
    return found;
}

bool dragNode(EditorInstance& editor, const std::vector<std::string>& w, bool hold, std::string* why)
{
    int32_t node = 0, dx = 0, dy = 0, flags = MouseLeftButton;
    // The size is tested first because the later terms index up to w[5]. Without a seventh word
    // the flags stay at the left button.
    if (w.size() < 6 || w[1] != "node" || w[3] != "by" || !parseScriptNumber(w[2], node) || !parseScriptNumber(w[4], dx) ||
        !parseScriptNumber(w[5], dy) || (w.size() > 6 && !parseScriptFlags(w[6], flags)) || w.size() > 7) {
        if (why) *why = "want drag node N by DX,DY [FLAGS]";
        return false;
    }
    int32_t x = 0, y = 0;
    if (!nodePressPoint(editor, node, x, y, why)) return false;
    // Summed in 64 bits so the range test sees the true end: 100 + 2147483647 is refused instead
    // of overflowing.
    const int64_t to_x = int64_t{x} + dx, to_y = int64_t{y} + dy;
    if (to_x < INT32_MIN || to_x > INT32_MAX || to_y < INT32_MIN || to_y > INT32_MAX) {
        if (why) *why = "the drag ends outside the 32-bit pixel range";
        return false;
    }
    // Everything that can refuse the gesture comes before this press, so a refused drag sends the
    // editor no events.
    editor.mouseDown(x, y, flags);
    editor.mouseMove(static_cast<int32_t>(to_x), static_cast<int32_t>(to_y), flags);
    if (!hold) editor.mouseUp(static_cast<int32_t>(to_x), static_cast<int32_t>(to_y), flags);
    return true;
}

}  // namespace modhost::velmora
