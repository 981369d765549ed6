// Scripted mouse gestures for an editor, one per line or option:
//   press X,Y [FLAGS]        move X,Y [FLAGS]        release X,Y [FLAGS]
//   click X,Y [FLAGS]        press and release on the spot
//   drag node N by DX,DY [FLAGS]   press on node N, move by (DX, DY), release
//   set NAME=VALUE           a change of a pin on the host's panel
// FLAGS: a number or names joined by "+": left, right, shift, ctrl. Coordinates may be
// separated by a comma or a blank.
#pragma once

#include <string>
#include <string_view>

#include "modhost/editor_instance.h"

namespace modhost {

// Where node `node` of the envelope editor lies in the drawing area, from the pins the
// host keeps ("nodes", "Horiz Zoom", "Horiz Scroll Offset", "Sustain Seg"); false when
// the node text does not reach that node.
bool envelopeNodePixel(const EditorInstance& editor, int node, int32_t& x, int32_t& y);

// Runs one gesture; false with a message when it cannot be read.
bool runGesture(EditorInstance& editor, std::string_view line, std::string* error);

}  // namespace modhost
