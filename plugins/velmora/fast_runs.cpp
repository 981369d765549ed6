// The fast layer of the generator: runs of samples whose outcome the per-sample rule
// fixes ahead of time, produced without going through it sample by sample. Its only
// claim is the same samples, the same host calls and the same state as `step`; the
// differential test against a plain reading of the rule holds it to that.
#include "envelope_module.h"

namespace velmora {

int32_t Module::fastRun(const float* gate, float* out, int32_t k, int32_t count)
{
    if (!running) return idleRun(gate, out, k, count);
    // A running sample is neither a start nor a release while the gate stays on the side
    // of zero it was on: above it (held), or at or below it (released).
    const bool high = prev_gate > 0.0f;
    if (invert != 0) return high ? steadyRun<true, true>(gate, out, k, count) : steadyRun<true, false>(gate, out, k, count);
    return high ? steadyRun<false, true>(gate, out, k, count) : steadyRun<false, false>(gate, out, k, count);
}

// Running, the gate on one side of zero: samples on which the stage neither completes
// nor changes (or, on the sustain stage, completes in place).
template <bool Inverted, bool High>
int32_t Module::steadyRun(const float* gate, float* out, int32_t k, int32_t count)
{
    auto shown = [](float v) { return Inverted ? 1.0f - v : v; };
    auto same_side = [](float g) { return High ? g > 0.0f : !(g > 0.0f); };
    const int32_t s = stage;
    const float r = m_tables.stage_rate[s];
    const float target = m_tables.stage_level[s];
    float lvl = level;
    int32_t j = k;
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
        if (j > k) lvl = target + 0.0f;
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
        for (; j < count && same_side(gate[j]) && hold > j - k; ++j) {
            out[j] = shown(lvl);
            lvl += r;
        }
    }
    const int32_t n = j - k;
    if (n == 0) return 0;
    level = lvl;
    prev_gate = gate[j - 1];
    hold_counter = countDown(hold_counter, n);
    return n;
}

// Not running: samples up to the next start or release all show the same level.
int32_t Module::idleRun(const float* gate, float* out, int32_t k, int32_t count)
{
    float prev = prev_gate;
    auto edge = [&prev](float g) { return prev > 0.0f ? g == 0.0f : g > 0.0f; };
    // A start or release at k is the rule's to take, with the level as it is.
    if (edge(gate[k])) return 0;
    if (amp_mod == 0) level = 0.0f;
    const float shown = level;
    int32_t j = k;
    for (; j < count && !edge(gate[j]); ++j) {
        prev = gate[j];
        out[j] = shown;
    }
    const int32_t n = j - k;
    prev_gate = prev;
    idle_countdown = countDown(idle_countdown, n);
    if (idle_countdown <= 0) switchToIdle();
    return n;
}

}  // namespace velmora
