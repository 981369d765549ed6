#include "formats/adapter/input_watch.h"

#include <algorithm>
#include <bit>

#include <emmintrin.h>

#include "framework/se_abi.h"

namespace adapter {
namespace {

uint32_t bitsOf(float sample) { return std::bit_cast<uint32_t>(sample); }

// Frames from `from` on that hold the sample at `from`.
int32_t runLength(const float* samples, int32_t from, int32_t frames)
{
    const uint32_t held = bitsOf(samples[from]);
    int32_t i = from + 1;
    while (i < frames && bitsOf(samples[i]) == held) ++i;
    return i - from;
}

// Both targets are x86 with SSE2: four samples a step. Answers whether every sample
// (plus the offset, when kAdd) has the bits `held`; with kStore it also writes them to
// `buffer`. Without an offset the samples go as they are (adding +0 would turn -0 into +0).
template <bool kStore, bool kAdd>
bool copyAndCompare(const float* samples, float offset, uint32_t held, float* buffer, int32_t frames)
{
    const __m128i held4 = _mm_set1_epi32(static_cast<int32_t>(held));
    const __m128 add = _mm_set1_ps(offset);
    __m128i differs = _mm_setzero_si128();
    auto step = [&](int32_t at, __m128i& into) {
        __m128 v = _mm_loadu_ps(samples + at);
        if constexpr (kAdd) v = _mm_add_ps(v, add);
        if constexpr (kStore) _mm_storeu_ps(buffer + at, v);
        into = _mm_or_si128(into, _mm_xor_si128(_mm_castps_si128(v), held4));
    };
    int32_t i = 0;
    // Sixteen samples a turn into four independent sums, so the loads are what limits it.
    __m128i d1 = _mm_setzero_si128(), d2 = _mm_setzero_si128(), d3 = _mm_setzero_si128();
    for (; i + 16 <= frames; i += 16) {
        step(i, differs);
        step(i + 4, d1);
        step(i + 8, d2);
        step(i + 12, d3);
    }
    differs = _mm_or_si128(_mm_or_si128(differs, d1), _mm_or_si128(d2, d3));
    for (; i + 4 <= frames; i += 4) step(i, differs);
    uint32_t tail = 0;
    for (; i < frames; ++i) {
        const float v = kAdd ? samples[i] + offset : samples[i];
        if constexpr (kStore) buffer[i] = v;
        tail |= bitsOf(v) ^ held;
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi32(differs, _mm_setzero_si128())) == 0xFFFF && tail == 0;
}

}  // namespace

bool InputWatch::fill(float* buffer, const float* samples, float offset, int32_t frames) noexcept
{
    const bool add = bitsOf(offset) != 0;
    bool held;
    if (!samples) {
        held = bitsOf(offset) == m_heldBits;
        if (!(held && m_filled >= frames)) std::fill(buffer, buffer + frames, offset);
    } else if (m_reported && !m_streaming && m_filled >= frames &&
               (add ? copyAndCompare<false, true>(samples, offset, m_heldBits, buffer, frames)
                    : copyAndCompare<false, false>(samples, offset, m_heldBits, buffer, frames))) {
        // A held input whose buffer already holds its value: nothing to copy.
        return true;
    } else {
        held = add ? copyAndCompare<true, true>(samples, offset, m_heldBits, buffer, frames)
                   : copyAndCompare<true, false>(samples, offset, m_heldBits, buffer, frames);
    }
    m_filled = held ? std::max(m_filled, frames) : 0;
    return held;
}

void InputWatch::scan(const float* samples, int32_t frames, bool held_throughout, int declared,
                      ChangeList& changes) noexcept
{
    auto report = [&](int32_t frame, int32_t status) {
        changes.add(Change{frame, static_cast<int16_t>(declared), static_cast<int16_t>(status), false});
    };
    if (m_alwaysStreams) {
        if (!m_reported) {
            m_reported = m_streaming = true;
            report(0, PinStreaming);
        }
        return;
    }
    if (m_reported && !m_streaming && held_throughout) return;
    // Room for the streaming report that ends the scan, whatever comes before it.
    auto holds = [&](int32_t run) { return run >= kHeldFrames && changes.hasRoom(2); };
    int32_t i = 0;
    if (!m_reported) {
        m_reported = true;
        const int32_t run = runLength(samples, 0, frames);
        // The first value is taken as held unless it changes within the first chunk.
        if (run < frames && !holds(run)) {
            m_streaming = true;
            report(0, PinStreaming);
            return;
        }
        m_streaming = false;
        m_heldBits = bitsOf(samples[0]);
        m_filled = 0;
        report(0, PinChangedOnce);
        i = run;
    } else if (m_streaming) {
        // Back to held at the last run that holds long enough and lasts to the chunk's end.
        int32_t start = frames - 1;
        const uint32_t last = bitsOf(samples[start]);
        while (start > 0 && bitsOf(samples[start - 1]) == last) --start;
        if (!holds(frames - start)) return;
        m_streaming = false;
        m_heldBits = last;
        m_filled = 0;
        report(start, PinChangedOnce);
        return;
    }
    while (i < frames) {
        while (i < frames && bitsOf(samples[i]) == m_heldBits) ++i;
        if (i == frames) return;
        const int32_t run = runLength(samples, i, frames);
        if (holds(run)) {
            m_heldBits = bitsOf(samples[i]);
            m_filled = 0;
            report(i, PinChangedOnce);
            i += run;
            continue;
        }
        m_streaming = true;
        report(i, PinStreaming);
        return;
    }
}

}  // namespace adapter
