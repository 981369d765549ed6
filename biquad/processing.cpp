// The seven processing operations the selection installs.
#include <algorithm>

#include "biquad_step.h"
#include "design_x4.h"
#include "biquad_module.h"
#include "platform/fp_mode.h"

namespace biquad {

bool Module::designingBuffersReady() const
{
    return input_buffer && frequency_buffer && bandwidth_buffer && gain_buffer && output_buffer;
}

bool Module::customBuffersReady() const
{
    return input_buffer && output_buffer && a0_buffer && a1_buffer && a2_buffer && b1_buffer && b2_buffer;
}

bool Module::parametersChanged(int32_t k) const
{
    // Exact comparisons of the raw samples; a NaN sample never equals, so it redesigns.
    return m_designStale || frequency_buffer[k] != last_frequency || bandwidth_buffer[k] != last_bandwidth ||
           gain_buffer[k] != last_gain || filter_type != last_filter_type;
}

void Module::redesign(int32_t k, bool volts)
{
    const float f = frequency_buffer[k], b = bandwidth_buffer[k], g = gain_buffer[k];
    last_frequency = f;
    last_bandwidth = b;
    last_gain = g;
    if (m_tables) {
        if (volts)
            design_coefficients(volts_to_hz(*m_tables, f), volts_to_octaves(b), volts_to_db(*m_tables, g));
        else
            design_coefficients(stream_to_units(f), stream_to_units(b), stream_to_units(g));
    }
    last_filter_type = filter_type;
    m_designStale = false;
    ++m_redesigns;
}

void Module::filter(int32_t start, int32_t count)
{
    // Locals, so the loop keeps state and coefficients in registers.
    const Coefficients c = m_coefficients;
    FilterState s = m_state;
    const float* in = input_buffer + start;
    float* out = output_buffer + start;
    for (int32_t j = 0; j < count; ++j) out[j] = biquad_step(c, s, in[j]);
    m_state = s;
}

void Module::process_hz_economy(int32_t start, int32_t count)
{
    if (!designingBuffersReady()) return;
    if (parametersChanged(start)) {
        platform::DesignFpMode mode;
        redesign(start, false);
    }
    filter(start, count);
}

void Module::process_volts_economy(int32_t start, int32_t count)
{
    if (!designingBuffersReady()) return;
    if (parametersChanged(start)) {
        platform::DesignFpMode mode;
        redesign(start, true);
    }
    filter(start, count);
}

namespace {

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

void Module::runFast(int32_t start, int32_t count, bool volts)
{
    // The design mode covers the whole call, the filter arithmetic included.
    platform::DesignFpMode mode;
    // Locals, so the per-sample test, the design and the step stay in registers.
    const Tables* tables = m_tables.get();
    const DesignRate rate = m_rate;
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
                redesigns += __builtin_popcount(static_cast<unsigned>(changed));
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
                hz = _mm_setr_ps(volts_to_hz(*tables, f[0]), volts_to_hz(*tables, f[1]), volts_to_hz(*tables, f[2]),
                                 volts_to_hz(*tables, f[3]));
                octaves = _mm_setr_ps(volts_to_octaves(b[0]), volts_to_octaves(b[1]), volts_to_octaves(b[2]),
                                      volts_to_octaves(b[3]));
                db = _mm_setr_ps(volts_to_db(*tables, g[0]), volts_to_db(*tables, g[1]), volts_to_db(*tables, g[2]),
                                 volts_to_db(*tables, g[3]));
            } else {
                const __m128 ten = _mm_set1_ps(10.0f);  // stream_to_units
                hz = _mm_mul_ps(ten, F), octaves = _mm_mul_ps(ten, B), db = _mm_mul_ps(ten, G);
            }
            const detail::Coefficients4 v = detail::design4(*tables, rate, type, hz, octaves, db);
            _mm_store_ps(a0 + j, v.a0);
            _mm_store_ps(a1 + j, v.a1);
            _mm_store_ps(a2 + j, v.a2);
            _mm_store_ps(b1 + j, v.b1);
            _mm_store_ps(b2 + j, v.b2);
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

void Module::process_hz_fast(int32_t start, int32_t count)
{
    if (designingBuffersReady()) runFast(start, count, false);
}

void Module::process_volts_fast(int32_t start, int32_t count)
{
    if (designingBuffersReady()) runFast(start, count, true);
}

void Module::loadCustom(int32_t k)
{
    m_coefficients.a0 = 10.0f * a0_buffer[k];
    m_coefficients.a1 = 10.0f * a1_buffer[k];
    m_coefficients.a2 = 10.0f * a2_buffer[k];
    m_coefficients.b1 = 10.0f * b1_buffer[k];
    m_coefficients.b2 = 10.0f * b2_buffer[k];
    // Leaving Custom must redesign, whatever the parameter samples then hold.
    m_designStale = true;
}

void Module::process_custom_economy(int32_t start, int32_t count)
{
    if (!customBuffersReady()) return;
    loadCustom(start);
    filter(start, count);
}

void Module::process_custom_fast(int32_t start, int32_t count)
{
    if (!customBuffersReady()) return;
    for (int32_t k = start; k < start + count; ++k) {
        loadCustom(k);
        output_buffer[k] = biquad_step(m_coefficients, m_state, input_buffer[k]);
    }
}

void Module::process_silence(int32_t start, int32_t count)
{
    if (!output_buffer) return;
    for (int32_t j = start; j < start + count; ++j) output_buffer[j] = 0.0f;
    // Stops at 0 rather than running on below it, however long a host keeps calling.
    if (silence_countdown > 0) silence_countdown = silence_countdown > count ? silence_countdown - count : 0;
    if (silence_countdown > 0) return;
    if (eventsPending()) return;
    if (const se::SEPin* out = pin(kPinOutput)) out->sendStatus(static_cast<int32_t>(SampleClock()), PinChangedOnce);
    sleep();
}

}  // namespace biquad
