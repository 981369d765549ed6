// Velmora's factory presets: five envelopes a player reaches for. Each gives the node
// text (nine "(x,y)" groups, x in 100 ms, y from 0 bottom to 10 top) and the stage pins;
// "EnvParams" is left out on purpose, for the adapter makes it from the nodes at the
// host's own sample rate. Nodes past the end node are never played; they sit at 0
// after it so that a drag in the editor finds them in order. "Horiz Zoom" opens the
// editor on the whole envelope: the end node at about 85 % of the width, after the
// sustain gap (30 % of the width) where there is one.
#pragma once

#include "formats/adapter/daw_pins.h"
#include "velmora/dsp/stage_index.h"
#include "velmora/pins.h"

namespace velmora {
namespace presets {

// 2 ms up, a quick fall to 0.4 and a slower one to silence 300 ms after the start,
// with no sustain: it dies away however long the key is held.
inline constexpr adapter::PresetValue kPluck[] = {
    {.pin = kPinNodes, .text = "(0.0,0.0)(0.02,10.0)(0.8,4.0)(3.0,0.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)"},
    {.pin = kPinSustainSeg, .number = kNoSustain},
    {.pin = kPinEndSeg, .number = 2},
    {.pin = kPinInvert, .number = 0},
    {.pin = kPinAmpMod, .number = 0},
    {.pin = kPinHorizZoom, .number = 2.8f},
};

// Full level 5 ms after the key goes down, held flat while it stays down (stage 2 is
// the sustain), gone 10 ms after it comes up.
inline constexpr adapter::PresetValue kOrganGate[] = {
    {.pin = kPinNodes, .text = "(0.0,0.0)(0.05,10.0)(1.0,10.0)(1.1,0.0)(2.0,0.0)(3.0,0.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)"},
    {.pin = kPinSustainSeg, .number = 1},
    {.pin = kPinEndSeg, .number = 2},
    {.pin = kPinInvert, .number = 0},
    {.pin = kPinAmpMod, .number = 0},
    {.pin = kPinHorizZoom, .number = 5.0f},
};

// A 1.5 s swell, a settle to 0.8 where it waits (stage 2), and a 3 s release.
inline constexpr adapter::PresetValue kPadSwell[] = {
    {.pin = kPinNodes, .text = "(0.0,0.0)(15.0,10.0)(20.0,8.0)(50.0,0.0)(51.0,0.0)(52.0,0.0)(53.0,0.0)(54.0,0.0)(55.0,0.0)"},
    {.pin = kPinSustainSeg, .number = 1},
    {.pin = kPinEndSeg, .number = 2},
    {.pin = kPinInvert, .number = 0},
    {.pin = kPinAmpMod, .number = 0},
    {.pin = kPinHorizZoom, .number = 0.11f},
};

// A 1 ms hit and a decay in three straight pieces, steep first: half level at 60 ms,
// a fifth at 250 ms, silence at 1.2 s. No sustain.
inline constexpr adapter::PresetValue kPercussiveDecay[] = {
    {.pin = kPinNodes, .text = "(0.0,0.0)(0.01,10.0)(0.6,5.0)(2.5,2.0)(12.0,0.0)(13.0,0.0)(14.0,0.0)(15.0,0.0)(16.0,0.0)"},
    {.pin = kPinSustainSeg, .number = kNoSustain},
    {.pin = kPinEndSeg, .number = 3},
    {.pin = kPinInvert, .number = 0},
    {.pin = kPinAmpMod, .number = 0},
    {.pin = kPinHorizZoom, .number = 0.7f},
};

// A 20 ms jump to 0.6, then a slow climb to full level at 600 ms, where it waits
// (stage 2), and a 300 ms release.
inline constexpr adapter::PresetValue kTwoStageAttack[] = {
    {.pin = kPinNodes, .text = "(0.0,0.0)(0.2,6.0)(6.0,10.0)(9.0,0.0)(10.0,0.0)(11.0,0.0)(12.0,0.0)(13.0,0.0)(14.0,0.0)"},
    {.pin = kPinSustainSeg, .number = 1},
    {.pin = kPinEndSeg, .number = 2},
    {.pin = kPinInvert, .number = 0},
    {.pin = kPinAmpMod, .number = 0},
    {.pin = kPinHorizZoom, .number = 0.6f},
};

template <int N>
constexpr adapter::DawPreset preset(const char* name, const adapter::PresetValue (&values)[N])
{
    return {.name = name, .values = values, .count = N};
}

}  // namespace presets

// "Default" comes first, every pin at its default as a new instance starts: a JACK
// program loads the first program when it starts, and a DAW's list begins with it.
inline constexpr adapter::DawPreset kPresets[] = {
    {.name = "Default"},
    presets::preset("Pluck", presets::kPluck),
    presets::preset("Organ Gate", presets::kOrganGate),
    presets::preset("Pad Swell", presets::kPadSwell),
    presets::preset("Percussive Decay", presets::kPercussiveDecay),
    presets::preset("Two-Stage Attack", presets::kTwoStageAttack),
};

}  // namespace velmora
