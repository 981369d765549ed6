// Scripted mouse gestures for an editor, one per line or option:
//   press X,Y [FLAGS]        move X,Y [FLAGS]        release X,Y [FLAGS]
//   click X,Y [FLAGS]        press and release on the spot
//   set NAME=VALUE           a change of a pin on the host's panel
// and the gestures of the plug-in's own that the host knows (plugin_knowledge.h).
// FLAGS: a number or names joined by "+": left, right, shift, ctrl. Coordinates may be
// separated by a comma or a blank.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modhost/editor_instance.h"

namespace modhost {

// Runs one gesture; false with a message when it cannot be read. With `hold` the
// gesture's press is kept: a click or drag ends without its release, and a gesture that
// presses nothing is refused.
bool runGesture(EditorInstance& editor, std::string_view line, std::string* error, bool hold = false);

// The words of a gesture as scripts write them: a whole 32-bit number, and FLAGS.
bool parseScriptNumber(const std::string& text, int32_t& value);
bool parseScriptFlags(const std::string& text, int32_t& flags);

}  // namespace modhost
