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
    {DawRole::AudioIn, 0, 0, 0, nullptr, nullptr, false},                       // Gate
    {DawRole::Parameter, 0, 8, 8, nullptr, kSustainLabels, true},               // Sustain Seg
    {DawRole::Parameter, 0, 7, 7, nullptr, kEndLabels, true},                   // End Seg
    {DawRole::Parameter, 0, 1, 0, nullptr, nullptr, true},                      // Invert
    {DawRole::Parameter, 0, 1, 0, nullptr, nullptr, true},                      // Amp/Mod
    {DawRole::AudioOut, 0, 0, 0, nullptr, nullptr, false},                      // Envelope Out
    {DawRole::State, 0, 0, 0, nullptr, nullptr, false},                         // EnvParams
    {DawRole::State, 0, 0, 0, nullptr, nullptr, false},                         // nodes
    {DawRole::Parameter, 0.01f, 100, 1, nullptr, nullptr, false},               // Horiz Zoom
    {DawRole::Parameter, 0, 1e6f, 0, "px", nullptr, false},                     // Horiz Scroll Offset
    {DawRole::None, 0, 0, 0, nullptr, nullptr, false},                          // Load
    {DawRole::None, 0, 0, 0, nullptr, nullptr, false},                          // Save
    {DawRole::State, 0, 0, 0, nullptr, nullptr, false},                         // File Name
    {DawRole::Parameter, 0, kMostRgb, 0x272727, nullptr, nullptr, true},        // Bkgd RGB
    {DawRole::Parameter, 0, kMostRgb, 0xFFFFFF, nullptr, nullptr, true},        // Text RGB
    {DawRole::Parameter, 0, kMostRgb, 0xFFD200, nullptr, nullptr, true},        // Line RGB
    {DawRole::Parameter, 0, kMostRgb, 0xFFFFFF, nullptr, nullptr, true},        // Node RGB
};

static_assert(adapter::tableFits(kPinRows, kDawPins));

}  // namespace velmora
