// The eight-stage envelope generator: the stage tables the parameter text fills, the
// stage settings the pins carry, and the envelope's own state, with the rule of one
// sample. Nothing here calls a host: each operation answers what happened, and the
// audio module turns the answers into host requests.
#pragma once

#include <cstdint>

#include "velmora/dsp/params_text.h"
#include "velmora/dsp/stage_index.h"

namespace velmora {

// What one sample did, besides its output, that the host must hear of, in this order.
struct SampleAnswer {
    float out;
    bool started;   // a start: the output streams from this sample on
    bool idle_due;  // not running, and the idle countdown has run out: idle from here on
};

// A run of samples the fast layer took at once. It never holds a start.
struct RunAnswer {
    int32_t samples;  // produced; 0 when the next sample is the rule's to take
    bool idle_due;    // the idle countdown ran out within the run
};

struct EnvelopeGenerator {
    // The rule of one sample: g is the gate sample; block_size is the host's, the
    // samples an envelope that stops stays still before the idle routine is due.
    SampleAnswer step(float g, int32_t block_size);

    // The fast layer (fast_runs.cpp): the same samples and the same state as `step`,
    // faster, for a run from gate[0] whose outcome the rule fixes ahead of time.
    RunAnswer run(const float* gate, float* out, int32_t count);

    StageTables tables{};  // stage_level, stage_rate, hold_count

    // The stage settings, which the host writes into these fields (the module's pin
    // variables) and the rule reads afresh on every sample.
    int16_t sustain_stage = 2;  // 0..6, or kNoSustain
    int16_t end_stage = 3;      // 0..7
    int16_t invert = 0;         // 0 no, 1 yes
    int16_t amp_mod = 0;        // 0 Amp (idle output 0), 1 Mod (idle output holds)

    int32_t hold_counter = 0;    // samples left in the current flat stage
    float prev_gate = 0.0f;      // the gate sample before this one
    float level = 0.0f;          // before inversion
    int32_t stage = 0;           // 0..7, or end stage + 1 once past it
    int32_t idle_countdown = 0;  // samples before the idle routine takes over
    bool running = false;        // from a start until the envelope passes its end stage

private:
    template <bool Inverted, bool High>
    int32_t steadyRun(const float* gate, float* out, int32_t count);
    RunAnswer idleRun(const float* gate, float* out, int32_t count);
};

// Counters run down for as long as the envelope runs or idles; they stop at their
// floor rather than wrap, since only their sign is ever looked at.
inline int32_t countDown(int32_t counter, int32_t n = 1)
{
    return counter < INT32_MIN + n ? INT32_MIN : counter - n;
}

}  // namespace velmora
