// The node text on pin "nodes": one "(x,y)" group per node, in text units (x in
// 100 ms, y from 0 bottom to 10 top), so that the host keeps the shape with the patch.
#pragma once

#include <string>
#include <string_view>

#include "velmora/editor/envelope_record.h"

namespace velmora {

// Nine groups "(%3.5f,%3.5f)", formatted the same on every platform and locale.
std::string writeNodeText(const std::array<EnvelopeNode, kNodes>& nodes);

// Reads groups into the nodes, at most nine; nodes the text does not reach keep their
// values. Answers true when the text ended right after a ")", the case in which the
// parameters are regenerated. An empty text stands for kDefaultNodeText.
bool readNodeText(std::string_view text, std::array<EnvelopeNode, kNodes>& nodes);

// "%3.5f" of a double, independent of the C library's printf and of the locale.
std::string formatFixed5(double value);

inline constexpr std::string_view kDefaultNodeText =
    "(0.0,0.0)(1.0,0.0)(2.0,0.0)(3.0,0.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)";

}  // namespace velmora
