/*
 * Turns the host's gate buffer into the envelope's output buffer and decides when that work may
 * stop. Pins reach the code as addresses of member variables, and the parameter text fills the
 * stage tables in m_envelope. Two routines share that state: both compute samples, but the idle
 * one also checks after each block whether to resume or sleep. A pin change picks the routine
 * afresh; between changes, the answers from m_envelope switch it.
 */
#include "velmora/envelope_module.h"

namespace velmora {
namespace {

constexpr ProcessFn kEnvelopeRoutine = se::processThunk<Module, &Module::process_envelope>;
constexpr ProcessFn kIdleRoutine = se::processThunk<Module, &Module::process_idle>;

}  // namespace

Module::Module(HostCallback callback, void* host_handle) : se::SEModule_base(callback, host_handle) {}

void* Module::pinVariable(EnvelopePin pin)
{
    // No default: the compiler names a pin left out.
    switch (pin) {
    case kPinGate: return &gate_in;
    // This pin and the next three point straight into m_envelope, so a value written through them
    // needs no copying step.
    case kPinSustainSeg: return &m_envelope.sustain_stage;
    case kPinEndSeg: return &m_envelope.end_stage;
    case kPinInvert: return &m_envelope.invert;
    case kPinAmpMod: return &m_envelope.amp_mod;
    case kPinEnvelopeOut: return &env_out;
    case kPinEnvParams: return &env_params;
    case kPinNodes: return &nodes_text;
    case kPinHorizZoom: return &horiz_zoom;
    case kPinHorizScroll: return &horiz_scroll;
    case kPinLoad: return &load;
    case kPinSave: return &save;
    case kPinFileName: return &file_name;
    case kPinBkgdRgb: return &bkgd_rgb;
    case kPinTextRgb: return &text_rgb;
    case kPinLineRgb: return &line_rgb;
    case kPinNodeRgb: return &node_rgb;
    case kPinCount: break;
    }
    return nullptr;
}

bool Module::pinProperties(int32_t index, PinProperties* properties)
{
    if (index < 0 || index >= kPinCount) return false;
    se::describePin(kPinRows[index], pinVariable(static_cast<EnvelopePin>(index)), properties);
    return true;
}

void Module::open()
{
    switchTo(kEnvelopeRoutine);
    se::SEModule_base::open();
    m_envelope.tables.stage_level.fill(0.0f);
    m_envelope.tables.stage_rate.fill(0.0f);
    m_envelope.tables.hold_count.fill(0);
    float rate = sampleRate();
    sendToEditor(MessageOpen, sizeof rate, &rate);
}

void Module::pinStatusChanged(se::SEPin* pin)
{
    // The tables are refreshed before the routine is chosen; a null text leaves them as they were.
    if (pin->index() == kPinEnvParams && env_params) readParamsText(env_params, m_envelope.tables);
    selectRoutine();
}

void Module::selectRoutine()
{
    const se::SEPin* gate = pin(kPinGate);
    const int32_t gate_status = gate ? gate->status() : PinStatic;
    const bool running = m_envelope.running;
    switchTo((gate_status >= PinStreaming || running) ? kEnvelopeRoutine : kIdleRoutine);

    const int32_t t = sampleClock();
    if (const se::SEPin* out = pin(kPinEnvelopeOut)) {
        // A running envelope reports streaming even when the gate is static; otherwise a streaming
        // gate's status is passed on.
        out->sendStatus(t, running ? PinStreaming
                                    : (gate_status >= PinStreaming ? gate_status : PinChangedOnce));
    }
}

int32_t Module::clockAt(int32_t k) const
{
    // Unsigned addition lets the clock wrap: 2147483647 plus 1 gives -2147483648, where a signed
    // sum would overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(sampleClock()) + static_cast<uint32_t>(k));
}

void Module::process_envelope(int32_t start, int32_t count)
{
    if (!gate_in || !env_out) return;
    const float* const gate = gate_in + start;
    float* const out = env_out + start;
    for (int32_t k = 0; k < count;) {
        // The fast layer takes what it can; the rule takes the sample it leaves.
        const RunAnswer run = m_envelope.run(gate + k, out + k, count - k);
        if (run.idle_due) switchTo(kIdleRoutine);
        if (run.samples > 0) {
            k += run.samples;
            continue;
        }
        // Taking exactly one sample guarantees progress. With count 64, if run takes 40 and then
        // 0, step handles sample 40 and run is offered the remaining 23.
        const SampleAnswer sample = m_envelope.step(gate[k], blockSize());
        out[k] = sample.out;
        if (sample.started) {
            if (const se::SEPin* p = pin(kPinEnvelopeOut)) p->sendStatus(clockAt(k), PinStreaming);
        }
        if (sample.idle_due) switchTo(kIdleRoutine);
        ++k;
    }
}

void Module::process_idle(int32_t start, int32_t count)
{
    // Samples are computed before the running test, so an envelope started in this block is
    // already in the output when the routine switches back.
    process_envelope(start, count);
    if (m_envelope.running) {
        switchTo(kEnvelopeRoutine);
        return;
    }
    // While the countdown is positive the module stays awake and keeps writing output; the status
    // change and sleep wait for it to end.
    if (m_envelope.idle_countdown > 0) return;
    if (const se::SEPin* out = pin(kPinEnvelopeOut)) out->sendStatus(sampleClock(), PinChangedOnce);
    sleep();
}

}  // namespace velmora
