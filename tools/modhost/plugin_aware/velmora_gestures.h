// The envelope editor's own gestures for scripts: where a press takes hold of a node,
// worked out with the editor's own node text reader and pixel mapping, and the
// "drag node" gesture that presses there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modhost/editor_instance.h"

namespace modhost::velmora {

// A pixel at which a press takes hold of node `node` (1 to 8): inside its box and in no
// box of the nodes tested before it. False with the reason when there is none (an
// earlier node covers its whole box) or the pins name no such node.
bool nodePressPoint(const EditorInstance& editor, int node, int32_t& x, int32_t& y, std::string* why);

// drag node N by DX,DY [FLAGS]: press where a press takes node N and no other, move by
// (DX, DY), and release unless the press is held.
bool dragNode(EditorInstance& editor, const std::vector<std::string>& words, bool hold, std::string* why);

}  // namespace modhost::velmora
