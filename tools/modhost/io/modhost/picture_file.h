// A drawing surface written as a PNG file through an OutputFile: a full disk or a device
// that takes nothing is a failure with its reason, and the name keeps its old picture
// until the new one is whole.
#pragma once

#include <string>

#include "platform/drawing.h"

namespace modhost {

bool writePicturePng(const platform::SurfaceOwner& surface, const std::string& path, std::string* error);

}  // namespace modhost
