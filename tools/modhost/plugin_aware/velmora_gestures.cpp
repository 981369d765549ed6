#include "velmora_gestures.h"

#include <cmath>

#include "envelope_record.h"
#include "node_text.h"
#include "view_mapping.h"

namespace modhost::velmora {
namespace {

// The value the host keeps for a pin, by name; a default when the pin is missing.
const PinValue* pinNamed(const EditorInstance& editor, const char* name)
{
    const int pin = editor.findPin(name);
    return pin < 0 ? nullptr : &editor.pinValue(pin);
}

}  // namespace

bool nodePressPoint(const EditorInstance& editor, int node, int32_t& x, int32_t& y, std::string* why)
{
    using ::velmora::kNodes;
    if (node < 1 || node >= kNodes) {
        if (why) *why = "nodes 1 to 8 can be taken";
        return false;
    }
    const PinValue* nodes_pin = pinNamed(editor, "nodes");
    const PinValue* zoom_pin = pinNamed(editor, "Horiz Zoom");
    const PinValue* scroll_pin = pinNamed(editor, "Horiz Scroll Offset");
    const PinValue* sustain_pin = pinNamed(editor, "Sustain Seg");
    if (!nodes_pin || !zoom_pin || !scroll_pin || !sustain_pin) {
        if (why) *why = "the plug-in has no envelope editor pins";
        return false;
    }
    // The editor's nodes are those its node text gives, from its initial record; its
    // zoom is the pin's unless that is unusable, when it takes 1.
    ::velmora::EnvelopeRecord record = ::velmora::EnvelopeRecord::initial();
    ::velmora::readNodeText(nodes_pin->text, record.node);
    const float zoom = std::isfinite(zoom_pin->real) && zoom_pin->real > 0.0f ? zoom_pin->real : 1.0f;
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
    for (int64_t py = target.top; py < target.bottom; ++py) {
        for (int64_t px = target.left; px < target.right; ++px) {
            const se::Point p{static_cast<int32_t>(px), static_cast<int32_t>(py)};
            bool covered = false;
            for (int i = 1; i < node && !covered; ++i) covered = box(i).contains(p);
            const int64_t distance = (px - cx) * (px - cx) + (py - cy) * (py - cy);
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

}  // namespace modhost::velmora
