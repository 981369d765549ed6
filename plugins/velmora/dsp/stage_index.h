// How the engine takes a stage index outside its tables, and the sustain value that
// means none.
#pragma once

#include <cstdint>

#include "velmora/dsp/params_text.h"

namespace velmora {

// "Sustain Seg" 8: the envelope never waits; the editor's "None" item sends it.
inline constexpr int16_t kNoSustain = 8;

// The host may put any 16-bit value on the stage pins, and a loaded file's stage words
// reach them as the file holds them; the tables have eight entries. An end stage
// outside 0..7 is taken as the nearest stage, and a sustain stage outside 0..7 as none.
inline int32_t effectiveEndStage(int16_t end_stage)
{
    return end_stage < 0 ? 0 : (end_stage > kStages - 1 ? kStages - 1 : end_stage);
}

inline int32_t effectiveSustainStage(int16_t sustain_stage)
{
    return (sustain_stage >= 0 && sustain_stage < kStages) ? sustain_stage : kNoSustain;
}

}  // namespace velmora
