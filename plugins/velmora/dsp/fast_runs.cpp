// The fast layer of the generator: runs of samples whose outcome the rule of one sample
// fixes ahead of time, produced without going through it sample by sample. Its only
// claim is the same samples, the same answers and the same state as `step`; the
// differential tests against the rule and against a plain reading of it hold it to that.
#include "envelope_generator.h"

namespace velmora {

RunAnswer EnvelopeGenerator::run(const float* gate, float* out, int32_t count)
{
    if (count <= 0) return {0, false};
    if (!running) return idleRun(gate, out, count);
    // A running sample is neither a start nor a release while the gate stays on the side
    // of zero it was on: above it (held), or at or below it (released).
    const bool high = prev_gate > 0.0f;
    int32_t n = 0;
    if (invert != 0)
        n = high ? steadyRun<true, true>(gate, out, count) : steadyRun<true, false>(gate, out, count);
    else
        n = high ? steadyRun<false, true>(gate, out, count) : steadyRun<false, false>(gate, out, count);
    return {n, false};
}

// Running, the gate on one side of zero: samples on which the stage neither completes
// nor changes (or, on the sustain stage, completes in place).
template <bool Inverted, bool High>
int32_t EnvelopeGenerator::steadyRun(const float* gate, float* out, int32_t count)
{
    auto shown = [](float v) { return Inverted ? 1.0f - v : v; };
    auto same_side = [](float g) { return High ? g > 0.0f : !(g > 0.0f); };
    const int32_t s = stage;
    const float r = tables.stage_rate[s];
    const float target = tables.stage_level[s];
    float lvl = level;
    int32_t j = 0;
    const bool sustaining = s == effectiveSustainStage(sustain_stage);
    const bool reached = (r > 0.0f && lvl >= target) || (r < 0.0f && lvl <= target);
    if (sustaining && r == 0.0f) {
        // A flat sustain stage never completes: the level takes its zero rate. Adding
        // it is no no-op: -0 plus +0 is +0.
        for (; j < count && same_side(gate[j]); ++j) {
            out[j] = shown(lvl);
            lvl += r;
        }
    } else if (sustaining && reached) {
        // A rate stage that has reached its level completes in place on every sample:
        // the level is set to the target and takes a zero increment.
        for (; j < count && same_side(gate[j]); ++j) out[j] = shown(target);
        if (j > 0) lvl = target + 0.0f;
    } else if (r > 0.0f) {
        // Rising towards the target, on any stage.
        for (; j < count && same_side(gate[j]) && lvl < target; ++j) {
            out[j] = shown(lvl);
            lvl += r;
        }
    } else if (r < 0.0f) {
        for (; j < count && same_side(gate[j]) && lvl > target; ++j) {
            out[j] = shown(lvl);
            lvl += r;
        }
    } else if (r == 0.0f) {
        // A flat stage other than the sustain stage completes on the sample that takes
        // its counter below 0.
        const int32_t hold = hold_counter;
        for (; j < count && same_side(gate[j]) && hold > j; ++j) {
            out[j] = shown(lvl);
            lvl += r;
        }
    }
    if (j == 0) return 0;
    level = lvl;
    prev_gate = gate[j - 1];
    hold_counter = countDown(hold_counter, j);
    return j;
}

// Not running: samples up to the next start or release all show the same level.
RunAnswer EnvelopeGenerator::idleRun(const float* gate, float* out, int32_t count)
{
    float prev = prev_gate;
    auto edge = [&prev](float g) { return prev > 0.0f ? g == 0.0f : g > 0.0f; };
    // A start or release at the first sample is the rule's to take, with the level as it is.
    if (edge(gate[0])) return {0, false};
    if (amp_mod == 0) level = 0.0f;
    const float shown = level;
    int32_t j = 0;
    for (; j < count && !edge(gate[j]); ++j) {
        prev = gate[j];
        out[j] = shown;
    }
    prev_gate = prev;
    idle_countdown = countDown(idle_countdown, j);
    return {j, idle_countdown <= 0};
}

}  // namespace velmora
