// The seven processing operations the selection installs.
#include "biquad/biquad_module.h"
#include "biquad/control_words.h"

namespace biquad {

// Guards the four designing operations: with one of these pointers null the call returns before
// reading a parameter or writing output. parametersChanged and redesign index the parameter
// buffers without checking them.
bool Module::designingBuffersReady() const
{
    return input_buffer && frequency_buffer && bandwidth_buffer && gain_buffer && output_buffer;
}

// Frequency, bandwidth and gain are left out because loadCustom takes the coefficients straight
// from their own pins.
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

// Keeps the raw samples, not the converted units, since parametersChanged compares raw samples.
// economy and fastModulationRule set the design control word before calling this.
void Module::redesign(int32_t k, bool volts)
{
    const float f = frequency_buffer[k], b = bandwidth_buffer[k], g = gain_buffer[k];
    last_frequency = f;
    last_bandwidth = b;
    last_gain = g;
    if (m_tables) {
        if (volts)
            designCoefficientsInForce(voltsToHz(*m_tables, f), voltsToOctaves(b), voltsToDb(*m_tables, g));
        else
            designCoefficientsInForce(streamToUnits(f), streamToUnits(b), streamToUnits(g));
    }
    last_filter_type = filter_type;
    m_designStale = false;
    ++m_redesigns;
}

void Module::filter(int32_t start, int32_t count)
{
    // Locals, so the loop keeps state and coefficients in registers.
    const Coefficients c = m_coefficients;
    // The copy must be written back after the loop, or the next stretch would not continue from
    // this one's last sample.
    FilterState s = m_state;
    // With start 32 and count 64, in[0] is input_buffer[32] and the loop covers samples 32 to 95.
    const float* in = input_buffer + start;
    float* out = output_buffer + start;
    for (int32_t j = 0; j < count; ++j) out[j] = biquad_step(c, s, in[j]);
    m_state = s;
}

// A parameter that moves inside the stretch is first seen at the start of a later call, so one set
// of coefficients serves all of this one.
void Module::economy(int32_t start, int32_t count, bool volts)
{
    if (!designingBuffersReady()) return;
    // At most one redesign a call, from the call's first samples.
    if (parametersChanged(start)) {
        // The scope closes before filter runs, so the design word covers the redesign alone.
        platform::ScopedControlWord mode(design_control_word(), saved_control_word());
        redesign(start, volts);
    }
    filter(start, count);
}

void Module::process_hz_economy(int32_t start, int32_t count) { economy(start, count, false); }
void Module::process_volts_economy(int32_t start, int32_t count) { economy(start, count, true); }

void Module::process_hz_fast(int32_t start, int32_t count)
{
    if (designingBuffersReady()) fastModulation(start, count, false);
}

void Module::process_volts_fast(int32_t start, int32_t count)
{
    if (designingBuffersReady()) fastModulation(start, count, true);
}

void Module::loadCustom(int32_t k)
{
    // Coefficient pins carry a tenth of the value: a sample of 0.1 gives a coefficient of 1.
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
    // The first sample of each coefficient pin holds for the whole stretch; process_custom_fast
    // reloads at every sample instead.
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

// Writes zeros until the countdown runs out, then asks to sleep. From 100 with stretches of 64,
// the first call leaves 36 and the second reaches 0 and may sleep at once.
void Module::process_silence(int32_t start, int32_t count)
{
    if (!output_buffer) return;
    for (int32_t j = start; j < start + count; ++j) output_buffer[j] = 0.0f;
    // Stops at 0 rather than running on below it, however long a host keeps calling.
    if (silence_countdown > 0) silence_countdown = silence_countdown > count ? silence_countdown - count : 0;
    if (silence_countdown > 0) return;
    // Pending events keep the module awake; the countdown stays at 0, so the next call tries
    // again.
    if (eventsPending()) return;
    if (const se::SEPin* out = pin(kPinOutput)) out->sendStatus(static_cast<int32_t>(SampleClock()), PinChangedOnce);
    sleep();
}

}  // namespace biquad
