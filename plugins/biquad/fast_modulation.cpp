// The fast layer of Fast Modulation. Its only claim: the same samples, coefficients and
// state as fastModulationRule, faster. It designs the coefficients of a chunk of
// samples first (they do not depend on the filter's recursion), four changed samples at
// a time with bit-identical lanes, then runs the difference equation over the chunk.
// The differential test against the rule holds it to that claim.
#include <algorithm>

#include "biquad_module.h"
#include "design_lanes.h"
#include "control_words.h"

namespace biquad {

namespace {

// How many of four lanes a mask sets (no popcount instruction on every target).
constexpr int8_t kLanesSet[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// Samples p[0] .. p[lanes - 1] of a buffer, zero in the lanes past them.
inline __m128 lanes4(const float* p, int32_t lanes)
{
    if (lanes == 4) return _mm_loadu_ps(p);
    return _mm_setr_ps(p[0], lanes > 1 ? p[1] : 0.0f, lanes > 2 ? p[2] : 0.0f, 0.0f);
}

// What each of those samples is compared with: the sample before it, or for the first
// sample of the call the value of the last design. Lanes past the end compare equal.
inline __m128 before4(const float* p, int32_t lanes, bool first_of_call, float last_designed)
{
    if (lanes == 4 && !first_of_call) return _mm_loadu_ps(p - 1);
    const float first = first_of_call ? last_designed : p[-1];
    return _mm_setr_ps(first, lanes > 1 ? p[0] : 0.0f, lanes > 2 ? p[1] : 0.0f, lanes > 3 ? p[2] : 0.0f);
}

}  // namespace

void Module::fastModulation(int32_t start, int32_t count, bool volts)
{
    // The design word covers the whole call, the filter arithmetic included.
    platform::ScopedControlWord mode(design_control_word(), saved_control_word());
    // Locals, so the per-sample test, the design and the step stay in registers.
    const Tables* tables = m_tables.get();
    const DesignRate rate = this->rate();
    const int32_t type = filter_type;
    const bool designable = tables && type >= LowPass && type <= HighShelf;
    Coefficients c = m_coefficients;
    FilterState s = m_state;
    float lf = last_frequency, lb = last_bandwidth, lg = last_gain;
    bool force = m_designStale || type != last_filter_type;  // the first sample redesigns whatever it holds
    int64_t redesigns = 0;
    const float* freq = frequency_buffer;
    const float* bw = bandwidth_buffer;
    const float* gain = gain_buffer;
    const float* in = input_buffer;
    float* out = output_buffer;

    // In chunks: first the coefficients of every sample (independent of the filter's
    // recursion), then the difference equation with them. The samples are exactly those
    // of testing, designing and filtering one sample at a time. A sample redesigns when
    // a parameter differs from the one before it (from the last design's, for the first
    // sample of the call); the changed samples are designed four at a time.
    constexpr int32_t kChunk = 32;
    alignas(16) float a0[kChunk], a1[kChunk], a2[kChunk], b1[kChunk], b2[kChunk];
    // Sample j of the chunk filters with the coefficients in force.
    auto keep = [&](int32_t j) { a0[j] = c.a0, a1[j] = c.a1, a2[j] = c.a2, b1[j] = c.b1, b2[j] = c.b2; };
    for (int32_t chunk = start; chunk < start + count; chunk += kChunk) {
        const int32_t n = std::min(kChunk, start + count - chunk);
        bool any_in_chunk = false;
        for (int32_t j = 0; j < n; j += 4) {
            const int32_t k = chunk + j;
            const int32_t lanes = std::min(4, n - j);
            const __m128 F = lanes4(freq + k, lanes), B = lanes4(bw + k, lanes), G = lanes4(gain + k, lanes);
            const __m128 differs = _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(F, before4(freq + k, lanes, k == start, lf)),
                                                       _mm_cmpneq_ps(B, before4(bw + k, lanes, k == start, lb))),
                                             _mm_cmpneq_ps(G, before4(gain + k, lanes, k == start, lg)));
            int changed = _mm_movemask_ps(differs) & ((1 << lanes) - 1);
            if (k == start && force) changed |= 1;
            if (changed) {
                any_in_chunk = true;
                redesigns += kLanesSet[changed];
                const int last = 31 - __builtin_clz(static_cast<unsigned>(changed));
                lf = freq[k + last], lb = bw[k + last], lg = gain[k + last];
            }
            if (!changed || !designable) {
                for (int32_t l = 0; l < lanes; ++l) keep(j + l);
                continue;
            }
            __m128 hz, octaves, db;
            if (volts) {
                alignas(16) float f[4], b[4], g[4];
                _mm_store_ps(f, F);
                _mm_store_ps(b, B);
                _mm_store_ps(g, G);
                hz = _mm_setr_ps(voltsToHz(*tables, f[0]), voltsToHz(*tables, f[1]), voltsToHz(*tables, f[2]),
                                 voltsToHz(*tables, f[3]));
                octaves = _mm_setr_ps(voltsToOctaves(b[0]), voltsToOctaves(b[1]), voltsToOctaves(b[2]),
                                      voltsToOctaves(b[3]));
                db = _mm_setr_ps(voltsToDb(*tables, g[0]), voltsToDb(*tables, g[1]), voltsToDb(*tables, g[2]),
                                 voltsToDb(*tables, g[3]));
            } else {
                const __m128 ten = _mm_set1_ps(10.0f);  // streamToUnits
                hz = _mm_mul_ps(ten, F), octaves = _mm_mul_ps(ten, B), db = _mm_mul_ps(ten, G);
            }
            CoefficientLanes<lanes::Float4> v;
            detail::design<lanes::Float4>(*tables, rate, type, hz, octaves, db, v);
            _mm_store_ps(a0 + j, v.a0.v);
            _mm_store_ps(a1 + j, v.a1.v);
            _mm_store_ps(a2 + j, v.a2.v);
            _mm_store_ps(b1 + j, v.b1.v);
            _mm_store_ps(b2 + j, v.b2.v);
            if (changed == 0xF) {
                c = {a0[j + 3], a1[j + 3], a2[j + 3], b1[j + 3], b2[j + 3]};
                continue;
            }
            // Unchanged samples keep the coefficients of the sample before them.
            for (int32_t l = 0; l < lanes; ++l) {
                if (changed & (1 << l))
                    c = {a0[j + l], a1[j + l], a2[j + l], b1[j + l], b2[j + l]};
                else
                    keep(j + l);
            }
        }
        if (!any_in_chunk) {
            for (int32_t j = 0; j < n; ++j) out[chunk + j] = biquad_step(c, s, in[chunk + j]);
            continue;
        }
        for (int32_t j = 0; j < n; ++j) out[chunk + j] = biquad_step({a0[j], a1[j], a2[j], b1[j], b2[j]}, s, in[chunk + j]);
    }
    m_coefficients = c;
    m_state = s;
    last_frequency = lf;
    last_bandwidth = lb;
    last_gain = lg;
    if (redesigns > 0) {
        last_filter_type = type;
        m_designStale = false;
    }
    m_redesigns += redesigns;
}

}  // namespace biquad
