// The fast layer of Fast Modulation. Its only claim: the same samples, coefficients and
// state as fastModulationRule, faster. The samples before a call's first redesign filter
// at once with the coefficients in force. From there the coefficients, which do not
// depend on the filter's recursion, are worked a chunk ahead: while the difference
// equation runs over one chunk, the samples of the next chunk that redesign are found,
// gathered side by side and designed four at a time (natively, on a processor with
// AVX2, eight or sixteen) with bit-identical lanes. Only the samples that redesign are
// designed, and a chunk in which nothing changed filters with the coefficients held in
// registers. The differential test against the rule holds every lane width to that
// claim.
#include <algorithm>

#include "biquad/biquad_module.h"
#include "biquad/control_words.h"
#include "biquad/dsp/design_lanes.h"

namespace biquad {

namespace {

// The longest chunk of any lane set (Lanes::kChunk): small enough that the test of a
// static chunk hides in the shadow of the previous chunk's recursion, large enough to
// fill the lanes of the design.
constexpr int32_t kLongestChunk = 32;

// One call's module fields, as locals, so that the test, the design and the step stay
// in registers.
struct Call {
    const Tables* tables;
    DesignRate rate;
    int32_t type;
    bool volts;
    bool designable;
    bool force;  // the call's first sample redesigns whatever it holds
    int32_t start, end;
    const float *freq, *bw, *gain, *in;
    float* out;
    Coefficients c;  // in force at the call's start, then at its end
    FilterState s;
    float lf, lb, lg;  // the raw samples of the last redesign found
    int64_t redesigns;
};

// The coefficients of one chunk: slot 0 holds those in force before it, slot i those of
// its i-th redesign. Sample j takes the next slot where bit j of `changed` is set. A
// chunk whose redesigns design nothing (no tables, or a type past the designing ones)
// has no bit set.
template <int32_t Width>
struct ChunkCoefficients {
    static constexpr int32_t kSlots = 1 + kLongestChunk + Width;  // the last batch may overhang
    alignas(32) float a0[kSlots], a1[kSlots], a2[kSlots], b1[kSlots], b2[kSlots];
    uint32_t changed;
    int32_t designs;

    Coefficients slot(int32_t i) const { return {a0[i], a1[i], a2[i], b1[i], b2[i]}; }
    void setSlot(int32_t i, const Coefficients& c) { a0[i] = c.a0, a1[i] = c.a1, a2[i] = c.a2, b1[i] = c.b1, b2[i] = c.b2; }
};

// Bit j set where sample k + j (j < n) differs in any parameter from the sample before
// it, or for the call's first sample from the last design's. A sample equal to the one
// before it equals what that one was designed from (or was itself designed, a NaN
// never being equal), so this is the rule's test.
BIQUAD_LANES_INLINE uint32_t changedSamples(const Call& call, int32_t k, int32_t n)
{
    const float* f = call.freq + k;
    const float* b = call.bw + k;
    const float* g = call.gain + k;
    uint32_t mask = 0;
    int32_t j = 0;
    if (k == call.start) {
        mask = static_cast<uint32_t>(call.force | (f[0] != call.lf) | (b[0] != call.lb) | (g[0] != call.lg));
        j = 1;
    }
    for (; j + 4 <= n; j += 4) {
        const __m128 differs =
            _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(f + j), _mm_loadu_ps(f + j - 1)),
                                _mm_cmpneq_ps(_mm_loadu_ps(b + j), _mm_loadu_ps(b + j - 1))),
                      _mm_cmpneq_ps(_mm_loadu_ps(g + j), _mm_loadu_ps(g + j - 1)));
        mask |= static_cast<uint32_t>(_mm_movemask_ps(differs)) << j;
    }
    for (; j < n; ++j)
        mask |= static_cast<uint32_t>((f[j] != f[j - 1]) | (b[j] != b[j - 1]) | (g[j] != g[j - 1])) << j;
    return mask;
}

// Finds the chunk's redesigns: their offsets in `at`, counted, the last one's samples
// kept as the last design's.
// The call's first sample that redesigns, or its end. Until then every sample equals
// the call's first, which equals the last design's (so it is not NaN, and equality
// is transitive): one comparison a sample with that first sample, many at a time, so
// that a static call costs little more than the filter.
template <class Lanes>
BIQUAD_LANES_INLINE int32_t firstRedesign(const Call& call)
{
    const int32_t k = call.start;
    const float f = call.freq[k], b = call.bw[k], g = call.gain[k];
    if (call.force || f != call.lf || b != call.lb || g != call.lg) return k;
    int32_t j = Lanes::firstDiffering(call.freq, call.bw, call.gain, f, b, g, k + 1, call.end);
    while (j < call.end && call.freq[j] == f && call.bw[j] == b && call.gain[j] == g) ++j;
    return j;
}

// For each pattern of four bits: how many are set, and which, lowest first.
constexpr int8_t kLanesSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
constexpr int8_t kSetLane[16][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
                                    {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
                                    {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};

// `at` has room for Chunk + 3 offsets.
template <int32_t Chunk, int32_t Width>
BIQUAD_LANES_INLINE void listRedesigns(Call& call, int32_t k, int32_t n, ChunkCoefficients<Width>& chunk, int32_t* at)
{
    const uint32_t mask = changedSamples(call, k, n);
    // Four samples a step, from tables, with no branch on the pattern and no count of
    // bits, which is a library call on baseline x86-64: `at` takes four candidates a
    // step and keeps as many as the step has redesigns.
    int32_t designs = 0;
    if (mask != 0) {
        for (int32_t q = 0; q < Chunk; q += 4) {
            const uint32_t step = (mask >> q) & 15u;
            for (int32_t l = 0; l < 4; ++l) at[designs + l] = q + kSetLane[step][l];
            designs += kLanesSet[step];
        }
    }
    if (designs > 0) {
        const int32_t last = k + at[designs - 1];
        call.lf = call.freq[last], call.lb = call.bw[last], call.lg = call.gain[last];
    }
    call.redesigns += designs;
    chunk.changed = call.designable ? mask : 0;
    chunk.designs = call.designable ? designs : 0;
}

// The pin samples of up to Width redesigns, converted to hertz, octaves and decibels,
// designed side by side into slots first + 1 on. Lanes past the last redesign repeat it.
template <class Lanes, class Between>
BIQUAD_LANES_INLINE void designBatch(const Call& call, int32_t k, const int32_t* at, int32_t first,
                                     ChunkCoefficients<Lanes::kWidth>& chunk, Between between)
{
    constexpr int32_t W = Lanes::kWidth;
    using Sample = typename Lanes::Sample;
    // Only designed types have designs to batch (call.designable); said again here, where
    // the compiler sees that the design then writes every lane and no clearing is needed.
    const int32_t type = call.type;
    if (!isDesignedType(type)) return;
    int32_t i[W];
    for (int32_t l = 0; l < W; ++l) i[l] = k + at[std::min(first + l, chunk.designs - 1)];
    Sample hz, octaves, db;
    if (call.volts) {
        alignas(32) float f[W], b[W], g[W];
        for (int32_t l = 0; l < W; ++l) {
            f[l] = voltsToHz(*call.tables, call.freq[i[l]]);
            b[l] = voltsToOctaves(call.bw[i[l]]);
            g[l] = voltsToDb(*call.tables, call.gain[i[l]]);
        }
        hz = Lanes::load(f), octaves = Lanes::load(b), db = Lanes::load(g);
    } else {
        // streamToUnits, lane by lane: the same one float product.
        const Sample ten(10.0f);
        // A full batch of W neighbouring samples: a parameter moving every sample.
        if (first + W <= chunk.designs && i[W - 1] - i[0] == W - 1) {
            hz = ten * Lanes::load(call.freq + i[0]), octaves = ten * Lanes::load(call.bw + i[0]),
            db = ten * Lanes::load(call.gain + i[0]);
        } else {
            hz = ten * Lanes::gather(call.freq, i), octaves = ten * Lanes::gather(call.bw, i),
            db = ten * Lanes::gather(call.gain, i);
        }
    }
    CoefficientLanes<typename Lanes::Sample> v;
    detail::design(*call.tables, call.rate, type, hz, octaves, db, v, between);
    Lanes::store(chunk.a0 + 1 + first, v.a0);
    Lanes::store(chunk.a1 + 1 + first, v.a1);
    Lanes::store(chunk.a2 + 1 + first, v.a2);
    Lanes::store(chunk.b1 + 1 + first, v.b1);
    Lanes::store(chunk.b2 + 1 + first, v.b2);
}

// Samples from .. to - 1 of the chunk at k through the difference equation; `slot` is
// the slot in force before sample `from`.
// The state and the held coefficients are the caller's locals, so that the recursion
// runs in registers.
template <int32_t Chunk, int32_t Width>
BIQUAD_LANES_INLINE void filterPiece(const Call& call, const ChunkCoefficients<Width>& chunk, int32_t k,
                                               int32_t from, int32_t to, int32_t& slot, const Coefficients& c,
                                               FilterState& s)
{
    const float* in = call.in + k;
    float* out = call.out + k;
    if (!chunk.changed) {
        if (from == 0 && to == Chunk) {
            // A whole static chunk, unrolled: no loop branch to mispredict at its end.
#pragma GCC unroll 32
            for (int32_t j = 0; j < Chunk; ++j) out[j] = biquad_step(c, s, in[j]);
            return;
        }
        for (int32_t j = from; j < to; ++j) out[j] = biquad_step(c, s, in[j]);
        return;
    }
    for (int32_t j = from; j < to; ++j) {
        slot += static_cast<int32_t>((chunk.changed >> j) & 1u);
        out[j] = biquad_step(chunk.slot(slot), s, in[j]);
    }
}

template <class Lanes>
BIQUAD_LANES_INLINE void run(Call& call)
{
    constexpr int32_t W = Lanes::kWidth;
    constexpr int32_t kChunk = Lanes::kChunk;
    static_assert(kChunk <= kLongestChunk && kChunk % 4 == 0);
    Coefficients c = call.c;
    FilterState s = call.s;
    ChunkCoefficients<W> chunks[2];
    int32_t at[kChunk + 3];

    // The samples before the first redesign filter with the coefficients in force.
    const int32_t quiet = firstRedesign<Lanes>(call);
    for (int32_t j = call.start; j < quiet; ++j) call.out[j] = biquad_step(c, s, call.in[j]);
    if (quiet == call.end) {
        call.s = s;
        return;
    }
    // From there in chunks, an empty one before the first, so that the first is designed
    // as every other one is, and the design and the filter each have one place in the code.
    int32_t k = quiet, n = 0;
    chunks[0].setSlot(0, c);
    chunks[0].changed = 0;
    chunks[0].designs = 0;
    for (int32_t now = 0;; now ^= 1) {
        ChunkCoefficients<W>& chunk = chunks[now];
        ChunkCoefficients<W>& ahead = chunks[now ^ 1];
        const int32_t k_ahead = k + n;
        const int32_t n_ahead = std::min(kChunk, call.end - k_ahead);
        ahead.designs = 0;
        if (n_ahead > 0) {
            ahead.setSlot(0, chunk.slot(chunk.designs));
            listRedesigns<kChunk>(call, k_ahead, n_ahead, ahead, at);
        }
        // The next chunk's designs, each batch followed by a share of this chunk's
        // samples, so that the two independent chains run side by side.
        const int32_t batches = (ahead.designs + W - 1) / W;
        const int32_t share = batches > 1 ? (n + batches - 1) / batches : n;
        int32_t slot = 0, done = 0;
        for (int32_t first = 0; first < ahead.designs || done < n; first += W) {
            const int32_t to = std::min(n, done + share);
            if (first < ahead.designs) {
                // A quarter of the share after each of the design's four stages, so that
                // the recursion and the design are side by side in the processor's window.
                const int32_t from = done;
                auto between = [&](int32_t stage) {
                    const int32_t until = from + (to - from) * (stage + 1) / 4;
                    filterPiece<kChunk>(call, chunk, k, done, until, slot, c, s);
                    done = until;
                };
                designBatch<Lanes>(call, k_ahead, at, first, ahead, between);
            }
            filterPiece<kChunk>(call, chunk, k, done, to, slot, c, s);
            done = to;
        }
        c = chunk.slot(chunk.designs);
        if (n_ahead <= 0) break;
        k = k_ahead;
        n = n_ahead;
    }
    call.c = c;
    call.s = s;
}

struct FourLanes {
    using Sample = lanes::Float4;
    static constexpr int32_t kWidth = 4;
    static constexpr int32_t kChunk = 16;
    static Sample load(const float* p) { return {_mm_loadu_ps(p)}; }
    static Sample gather(const float* p, const int32_t* i) { return {_mm_setr_ps(p[i[0]], p[i[1]], p[i[2]], p[i[3]])}; }
    static void store(float* p, Sample v) { _mm_storeu_ps(p, v.v); }
    // The first group start from `from` on whose four samples may differ from (f, b, g);
    // `end` when none does. Whole groups only: the caller finds the sample.
    static int32_t firstDiffering(const float* fp, const float* bp, const float* gp, float f, float b, float g,
                                  int32_t from, int32_t end)
    {
        const __m128 F = _mm_set1_ps(f), B = _mm_set1_ps(b), G = _mm_set1_ps(g);
        int32_t j = from;
        for (; j + 4 <= end; j += 4) {
            const __m128 differs = _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(_mm_loadu_ps(fp + j), F),
                                                       _mm_cmpneq_ps(_mm_loadu_ps(bp + j), B)),
                                             _mm_cmpneq_ps(_mm_loadu_ps(gp + j), G));
            if (_mm_movemask_ps(differs)) break;
        }
        return j;
    }

};

#if BIQUAD_EIGHT_LANES
struct EightLanes {
    using Sample = lanes::Float8;
    static constexpr int32_t kWidth = 8;
    static constexpr int32_t kChunk = 16;
    BIQUAD_AVX2 static Sample load(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
    BIQUAD_AVX2 static Sample gather(const float* p, const int32_t* i)
    {
        return {_mm_setr_ps(p[i[0]], p[i[1]], p[i[2]], p[i[3]]), _mm_setr_ps(p[i[4]], p[i[5]], p[i[6]], p[i[7]])};
    }
    BIQUAD_AVX2 static void store(float* p, Sample v)
    {
        _mm_storeu_ps(p, v.lo);
        _mm_storeu_ps(p + 4, v.hi);
    }
    BIQUAD_AVX2 static int32_t firstDiffering(const float* fp, const float* bp, const float* gp, float f, float b,
                                              float g, int32_t from, int32_t end)
    {
        const __m256 F = _mm256_set1_ps(f), B = _mm256_set1_ps(b), G = _mm256_set1_ps(g);
        int32_t j = from;
        for (; j + 8 <= end; j += 8) {
            const __m256 differs =
                _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(_mm256_loadu_ps(fp + j), F, _CMP_NEQ_UQ),
                                          _mm256_cmp_ps(_mm256_loadu_ps(bp + j), B, _CMP_NEQ_UQ)),
                             _mm256_cmp_ps(_mm256_loadu_ps(gp + j), G, _CMP_NEQ_UQ));
            if (_mm256_movemask_ps(differs)) break;
        }
        return j;
    }
};

struct SixteenLanes {
    using Sample = lanes::Float16;
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kChunk = 32;
    BIQUAD_AVX2 static Sample load(const float* p) { return {EightLanes::load(p), EightLanes::load(p + 8)}; }
    BIQUAD_AVX2 static Sample gather(const float* p, const int32_t* i)
    {
        return {EightLanes::gather(p, i), EightLanes::gather(p, i + 8)};
    }
    BIQUAD_AVX2 static void store(float* p, Sample v)
    {
        EightLanes::store(p, v.a);
        EightLanes::store(p + 8, v.b);
    }
    BIQUAD_AVX2 static int32_t firstDiffering(const float* fp, const float* bp, const float* gp, float f, float b,
                                              float g, int32_t from, int32_t end)
    {
        return EightLanes::firstDiffering(fp, bp, gp, f, b, g, from, end);
    }
};

// The whole call compiled for AVX2, every helper inlined into it (BIQUAD_LANES_INLINE,
// lanes.h), so that no code without AVX passes AVX values; only called where the
// processor has it.
BIQUAD_AVX2 __attribute__((flatten)) void runEightLanes(Call& call) { run<EightLanes>(call); }
BIQUAD_AVX2 __attribute__((flatten)) void runSixteenLanes(Call& call) { run<SixteenLanes>(call); }

bool processorHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

int32_t Module::widestDesignLanes()
{
#if BIQUAD_EIGHT_LANES
    if (processorHasAvx2()) return 16;
#endif
    return 4;
}

int32_t Module::defaultDesignLanes() { return widestDesignLanes(); }

bool Module::setDesignLanes(int32_t width)
{
    if (width != 4 && width != 8 && width != 16) return false;
    if (width > widestDesignLanes()) return false;
    m_designLanes = width;
    return true;
}

void Module::fastModulation(int32_t start, int32_t count, bool volts)
{
    // The design word covers the whole call, the filter arithmetic included.
    platform::ScopedControlWord mode(design_control_word(), saved_control_word());
    Call call;
    call.tables = m_tables.get();
    call.rate = rate();
    call.type = filter_type;
    call.volts = volts;
    call.designable = call.tables && isDesignedType(call.type);
    call.force = m_designStale || call.type != last_filter_type;
    call.start = start;
    call.end = start + count;
    call.freq = frequency_buffer;
    call.bw = bandwidth_buffer;
    call.gain = gain_buffer;
    call.in = input_buffer;
    call.out = output_buffer;
    call.c = m_coefficients;
    call.s = m_state;
    call.lf = last_frequency, call.lb = last_bandwidth, call.lg = last_gain;
    call.redesigns = 0;
#if BIQUAD_EIGHT_LANES
    if (m_designLanes == 16)
        runSixteenLanes(call);
    else if (m_designLanes == 8)
        runEightLanes(call);
    else
#endif
        run<FourLanes>(call);
    m_coefficients = call.c;
    m_state = call.s;
    last_frequency = call.lf;
    last_bandwidth = call.lb;
    last_gain = call.lg;
    if (call.redesigns > 0) {
        last_filter_type = call.type;
        m_designStale = false;
    }
    m_redesigns += call.redesigns;
}

}  // namespace biquad
