// The fast layer of the generator: runs of samples whose outcome the rule of one sample
// fixes ahead of time, produced without going through it sample by sample. Its only
// claim is the same samples, the same answers and the same state as `step`; the
// differential tests against the rule and against a plain reading of it hold it to that.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "velmora/dsp/envelope_generator.h"

namespace velmora {
namespace {

uint32_t bitsOf(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float floatOf(uint32_t b)
{
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Where a stage is heading: up to its target, down to it, or nowhere (a flat stage).
enum class Heading { kUp, kDown, kFlat };

// Levels of a stage, level += rate, as integer steps of the level's bits.
//
// Within one binade (one sign and exponent) the floats are evenly spaced, so adding a
// fixed rate to a level of that binade rounds the exact sum to the same grid whatever
// the level: the bits move by the same step d on every sample, in any rounding mode.
// The one exception is a rate that falls exactly halfway between grid points under
// round-to-nearest-even: there the step depends on the parity of the level, yet the
// first such sum lands on an even point and every step after it keeps it even, so the
// step is fixed from the second level of the binade on. A sum whose exact value leaves
// the binade rounds on another grid: the steps stop where the next exact sum could leave
// it, and the rule's own float add takes the level across.
//
// `next` = from + rate and `after` = next + rate, computed by the float add itself, so
// the step measured from them carries the rounding mode, flush-to-zero and
// denormals-are-zero as they stand. Answers how many more steps of `*step` from `next`
// give the rule's levels: 0 when none is known to.
int32_t integerSteps(float from, float next, float after, int32_t* step)
{
    const uint32_t b0 = bitsOf(from), b1 = bitsOf(next), b2 = bitsOf(after);
    *step = static_cast<int32_t>(b2 - b1);
    // A level the add leaves as it is stays there for good: the add depends on nothing else.
    if (b2 == b1) return INT32_MAX;
    // All three in one binade of normal numbers (a denormal level reads as 0 under
    // denormals-are-zero, and its sums may flush): the step from `next` is the settled one.
    if (((b0 ^ b1) | (b1 ^ b2)) >> 23 != 0) return 0;
    const uint32_t exponent = (b1 >> 23) & 0xFFu;
    if (exponent == 0 || exponent == 0xFFu) return 0;
    const int32_t mantissa = static_cast<int32_t>(b1 & 0x7FFFFFu);
    // Each exact sum lies within one grid point of the level it rounds to: growing, the
    // level after it must stay inside the binade; shrinking, one above its bottom.
    const int32_t d = *step;
    return d > 0 ? (0x7FFFFF - mantissa) / d : (mantissa - 1) / -d;
}

// Four samples at a time from the level with bits `bits`, `step` added to the bits
// for each, while the gate stays on its side of zero and the level short of `target`;
// at most `count` samples. Answers the samples written, a multiple of four.
template <bool Inverted, bool High, Heading Towards>
int32_t integerRun(const float* gate, float* out, int32_t count, uint32_t bits, int32_t step, float target)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 goal = _mm_set1_ps(target);
    const uint32_t d = static_cast<uint32_t>(step);
    __m128i levels = _mm_setr_epi32(static_cast<int32_t>(bits), static_cast<int32_t>(bits + d),
                                    static_cast<int32_t>(bits + 2 * d), static_cast<int32_t>(bits + 3 * d));
    const __m128i stride = _mm_set1_epi32(static_cast<int32_t>(4 * d));
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128 g = _mm_loadu_ps(gate + j);
        const __m128 v = _mm_castsi128_ps(levels);
        // Not greater than zero, as the rule reads it: NaN included.
        __m128 go = High ? _mm_cmpgt_ps(g, zero) : _mm_cmpngt_ps(g, zero);
        if (Towards == Heading::kUp) go = _mm_and_ps(go, _mm_cmplt_ps(v, goal));
        if (Towards == Heading::kDown) go = _mm_and_ps(go, _mm_cmpgt_ps(v, goal));
        if (_mm_movemask_ps(go) != 0xF) break;
        _mm_storeu_ps(out + j, Inverted ? _mm_sub_ps(one, v) : v);
        levels = _mm_add_epi32(levels, stride);
    }
    return j;
}

// Running, the gate on one side of zero, a stage that neither completes nor changes:
// the rule's loop, out = level, level += rate, handing every stretch it can to
// `integerRun`. A flat stage takes `count` already cut to its hold.
template <bool Inverted, bool High, Heading Towards>
int32_t movingRun(const float* gate, float* out, int32_t count, float& level, float r, float target)
{
    auto shown = [](float v) { return Inverted ? 1.0f - v : v; };
    auto same_side = [](float g) { return High ? g > 0.0f : !(g > 0.0f); };
    auto going = [target](float v) {
        return Towards == Heading::kUp ? v < target : Towards == Heading::kDown ? v > target : true;
    };
    // Fewer samples left than this are not worth measuring a step for.
    constexpr int32_t kShortest = 8;
    float lvl = level;
    int32_t j = 0;
    while (j < count && same_side(gate[j]) && going(lvl)) {
        out[j] = shown(lvl);
        const float from = lvl;
        lvl += r;
        ++j;
        if (count - j < kShortest) continue;
        int32_t step = 0;
        const int32_t steps = integerSteps(from, lvl, lvl + r, &step);
        if (steps < 4) continue;
        const uint32_t bits = bitsOf(lvl);
        const int32_t n = integerRun<Inverted, High, Towards>(gate + j, out + j, std::min(count - j, steps), bits,
                                                             step, target);
        j += n;
        lvl = floatOf(bits + static_cast<uint32_t>(n) * static_cast<uint32_t>(step));
    }
    level = lvl;
    return j;
}

// The same value on every sample while the gate stays on its side of zero.
template <bool Inverted, bool High>
int32_t heldRun(const float* gate, float* out, int32_t count, float value)
{
    auto same_side = [](float g) { return High ? g > 0.0f : !(g > 0.0f); };
    int32_t j = integerRun<Inverted, High, Heading::kFlat>(gate, out, count, bitsOf(value), 0, value);
    const float shown = Inverted ? 1.0f - value : value;
    for (; j < count && same_side(gate[j]); ++j) out[j] = shown;
    return j;
}

}  // namespace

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
        j = movingRun<Inverted, High, Heading::kFlat>(gate, out, count, lvl, r, target);
    } else if (sustaining && reached) {
        // A rate stage that has reached its level completes in place on every sample:
        // the level is set to the target and takes a zero increment. Unless that add
        // takes it off the target (a denormal target under flush-to-zero): then the
        // next sample moves again, and is the rule's.
        const float held = target + 0.0f;
        const bool stays = (r > 0.0f && held >= target) || (r < 0.0f && held <= target);
        j = heldRun<Inverted, High>(gate, out, stays ? count : std::min(count, 1), target);
        if (j > 0) lvl = held;
    } else if (r > 0.0f) {
        // Rising towards the target, on any stage.
        j = movingRun<Inverted, High, Heading::kUp>(gate, out, count, lvl, r, target);
    } else if (r < 0.0f) {
        j = movingRun<Inverted, High, Heading::kDown>(gate, out, count, lvl, r, target);
    } else if (r == 0.0f) {
        // A flat stage other than the sustain stage completes on the sample that takes
        // its counter below 0.
        const int32_t hold = hold_counter;
        if (hold > 0) j = movingRun<Inverted, High, Heading::kFlat>(gate, out, std::min(count, hold), lvl, r, target);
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

    // Eight gate pairs at a time. An edge is the gate crossing to the other side of zero
    // and landing on zero or above: above zero after not above it is a start; exactly zero
    // after above it is a release; a fall below zero is neither. The previous gate of each
    // lane comes from the lanes before it, not from memory, so an output written over the
    // gate cannot change it.
    const __m128 zero = _mm_setzero_ps();
    const __m128 fill = _mm_set1_ps(shown);
    __m128 last_above = prev > 0.0f ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : zero;
    __m128 last_gate = _mm_set1_ps(prev);
    auto previous = [](__m128 before, __m128 now) {
        // [before[3], now[0], now[1], now[2]]
        return _mm_shuffle_ps(_mm_shuffle_ps(before, now, _MM_SHUFFLE(0, 0, 3, 3)), now, _MM_SHUFFLE(2, 1, 2, 0));
    };
    for (; j + 8 <= count; j += 8) {
        const __m128 g0 = _mm_loadu_ps(gate + j);
        const __m128 g1 = _mm_loadu_ps(gate + j + 4);
        const __m128 above0 = _mm_cmpgt_ps(g0, zero);
        const __m128 above1 = _mm_cmpgt_ps(g1, zero);
        const __m128 cross0 = _mm_xor_ps(previous(last_above, above0), above0);
        const __m128 cross1 = _mm_xor_ps(previous(above0, above1), above1);
        const __m128 edges = _mm_or_ps(_mm_and_ps(cross0, _mm_cmpge_ps(g0, zero)),
                                       _mm_and_ps(cross1, _mm_cmpge_ps(g1, zero)));
        if (_mm_movemask_ps(edges) != 0) break;
        _mm_storeu_ps(out + j, fill);
        _mm_storeu_ps(out + j + 4, fill);
        last_above = above1;
        last_gate = g1;
    }
    if (j > 0) prev = _mm_cvtss_f32(_mm_shuffle_ps(last_gate, last_gate, _MM_SHUFFLE(3, 3, 3, 3)));

    for (; j < count && !edge(gate[j]); ++j) {
        prev = gate[j];
        out[j] = shown;
    }
    prev_gate = prev;
    idle_countdown = countDown(idle_countdown, j);
    return {j, idle_countdown <= 0};
}

}  // namespace velmora
