// How a DAW sees each of Velmora's pins. The defaults and labels are those the editor
// writes when a new patch starts.
#pragma once

#include "formats/adapter/daw_pins.h"
#include "velmora/pins.h"

namespace velmora {

using adapter::DawRole;

inline constexpr char kSustainLabels[] = "1=0,2=1,3=2,4=3,5=4,6=5,7=6,None=8";
inline constexpr char kEndLabels[] = "1=0,2=1,3=2,4=3,5=4,6=5,7=6,8=7";
inline constexpr float kMostRgb = 16777215.0f;

inline constexpr adapter::DawPin kDawPins[kPinCount] = {
    // Gate
    {.role = DawRole::AudioIn},
    // Sustain Seg, End Seg, Invert, Amp/Mod
    {.role = DawRole::Parameter, .minimum = 0, .maximum = 8, .default_value = 8, .labels = kSustainLabels, .integer = true},
    {.role = DawRole::Parameter, .minimum = 0, .maximum = 7, .default_value = 7, .labels = kEndLabels, .integer = true},
    {.role = DawRole::Parameter, .minimum = 0, .maximum = 1, .default_value = 0, .integer = true},
    {.role = DawRole::Parameter, .minimum = 0, .maximum = 1, .default_value = 0, .integer = true},
    // Envelope Out
    {.role = DawRole::AudioOut},
    // EnvParams, nodes
    {.role = DawRole::State},
    {.role = DawRole::State},
    // Horiz Zoom, Horiz Scroll Offset
    {.role = DawRole::Parameter, .minimum = 0.01f, .maximum = 100, .default_value = 1},
    {.role = DawRole::Parameter, .minimum = 0, .maximum = 1e6f, .default_value = 0, .unit = "px"},
    // Load, Save: the editor's buttons
    {.role = DawRole::None},
    {.role = DawRole::None},
    // File Name
    {.role = DawRole::State},
    // Bkgd RGB, Text RGB, Line RGB, Node RGB
    {.role = DawRole::Parameter, .minimum = 0, .maximum = kMostRgb, .default_value = 0x272727, .integer = true},
    {.role = DawRole::Parameter, .minimum = 0, .maximum = kMostRgb, .default_value = 0xFFFFFF, .integer = true},
    {.role = DawRole::Parameter, .minimum = 0, .maximum = kMostRgb, .default_value = 0xFFD200, .integer = true},
    {.role = DawRole::Parameter, .minimum = 0, .maximum = kMostRgb, .default_value = 0xFFFFFF, .integer = true},
};

static_assert(adapter::tableFits(kPinRows, kDawPins));

}  // namespace velmora
