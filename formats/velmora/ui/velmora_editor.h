// Velmora's editor as a DAW plug-in's UI shows it: its pin rows, its maker and its file
// buttons, with the table of how the DAW sees each pin.
#pragma once

#include <span>

#include "formats/adapter/daw_pins.h"
#include "formats/editor_host/editor_host.h"
#include "velmora/pins.h"

namespace daw_ui {

// The drawing area the UI opens with, as the project's pictures of the editor are painted.
inline constexpr WindowInfo kVelmoraArea{400, 200};

// `pins` must outlive every host made from the answer.
EditorPlugin velmoraEditor(std::span<const adapter::DawPin, velmora::kPinCount> pins);

}  // namespace daw_ui
