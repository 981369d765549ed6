#include "envelope_module.h"

#include <iterator>

namespace velmora {
namespace {

constexpr ProcessFn kEnvelopeRoutine = se::processThunk<Module, &Module::process_envelope>;
constexpr ProcessFn kIdleRoutine = se::processThunk<Module, &Module::process_idle>;

}  // namespace

Module::Module(HostCallback callback, void* host_handle) : se::SEModule_base(callback, host_handle) {}

bool Module::pinProperties(int32_t index, PinProperties* properties)
{
    if (index < 0 || index >= kPinCount) return false;
    // The variable of each pin, beside the table and in its order.
    void* const variables[] = {
        &gate_in,  &sustain_stage, &end_stage,  &invert,       &amp_mod,  &env_out,
        &env_params, &nodes_text,  &horiz_zoom, &horiz_scroll, &load,     &save,
        &file_name, &bkgd_rgb,     &text_rgb,   &line_rgb,     &node_rgb,
    };
    static_assert(std::size(variables) == kPinCount);
    se::describePin(kPinRows[index], variables[index], properties);
    return true;
}

void Module::open()
{
    switchTo(kEnvelopeRoutine);
    se::SEModule_base::open();
    m_tables.stage_level.fill(0.0f);
    m_tables.stage_rate.fill(0.0f);
    m_tables.hold_count.fill(0);
    float rate = sampleRate();
    sendToEditor(MessageOpen, sizeof rate, &rate);
}

void Module::pinStatusChanged(se::SEPin* pin)
{
    if (pin->index() == kPinEnvParams && env_params) readParamsText(env_params, m_tables);
    selectRoutine();
}

void Module::selectRoutine()
{
    const se::SEPin* gate = pin(kPinGate);
    const int32_t gate_status = gate ? gate->status() : PinStatic;
    switchTo((gate_status >= PinStreaming || running) ? kEnvelopeRoutine : kIdleRoutine);

    const int32_t t = sampleClock();
    if (const se::SEPin* out = pin(kPinEnvelopeOut)) {
        out->sendStatus(t, running ? PinStreaming
                                    : (gate_status >= PinStreaming ? gate_status : PinChangedOnce));
    }
}

int32_t Module::clockAt(int32_t k) const
{
    return static_cast<int32_t>(static_cast<uint32_t>(sampleClock()) + static_cast<uint32_t>(k));
}

void Module::process_envelope(int32_t start, int32_t count)
{
    if (!gate_in || !env_out) return;
    const float* const gate = gate_in + start;
    float* const out = env_out + start;
    for (int32_t k = 0; k < count;) {
        const int32_t run = fastRun(gate, out, k, count);
        if (run > 0) {
            k += run;
            continue;
        }
        out[k] = step(gate[k], k);
        ++k;
    }
}

float Module::step(float g, int32_t k)
{
    const StageTables& t = m_tables;
    const int32_t sustain = effectiveSustainStage(sustain_stage);
    const int32_t end = effectiveEndStage(end_stage);

    // Start: the gate rises from zero or below (NaN counts as not above zero).
    if (!(prev_gate > 0.0f) && g > 0.0f) {
        idle_countdown = 0;
        stage = 0;
        if (t.stage_rate[0] == 0.0f) level = t.stage_level[0];
        running = true;
        if (const se::SEPin* p = pin(kPinEnvelopeOut)) p->sendStatus(clockAt(k), PinStreaming);
    } else if (prev_gate > 0.0f && g == 0.0f) {
        // Release: on to the stage after the sustain stage, or the end stage.
        stage = sustain < end ? sustain + 1 : end;
        if (t.stage_rate[stage] == 0.0f) level = t.stage_level[stage];
    }
    prev_gate = g;

    if (running) {
        hold_counter = countDown(hold_counter);
        const float r = t.stage_rate[stage];
        const float target = t.stage_level[stage];
        const bool complete = (r > 0.0f && level >= target) || (r < 0.0f && level <= target) ||
                              (r == 0.0f && stage != sustain && hold_counter < 0);
        float increment = r;
        if (complete) {
            level = target;
            if (stage == sustain) {
                increment = 0.0f;
            } else {
                ++stage;
                increment = 0.0f;  // there is no stage after the eighth to read
                if (stage < kStages) {
                    hold_counter = t.hold_count[stage];
                    if (t.stage_rate[stage] == 0.0f) level = t.stage_level[stage];
                    increment = t.stage_rate[stage];
                }
                if (stage > end) {
                    running = false;
                    level = t.stage_level[end];
                    idle_countdown = blockSize();
                }
            }
        }
        if (running) {
            const float shown = invert != 0 ? 1.0f - level : level;
            level += increment;
            return shown;
        }
    }

    // Idle, including the sample in which the envelope just stopped.
    if (amp_mod == 0) level = 0.0f;
    idle_countdown = countDown(idle_countdown);
    if (idle_countdown <= 0) switchToIdle();
    return level;
}

void Module::switchToIdle() { switchTo(kIdleRoutine); }

void Module::process_idle(int32_t start, int32_t count)
{
    process_envelope(start, count);
    if (running) {
        switchTo(kEnvelopeRoutine);
        return;
    }
    if (idle_countdown > 0) return;
    if (const se::SEPin* out = pin(kPinEnvelopeOut)) out->sendStatus(sampleClock(), PinChangedOnce);
    sleep();
}

}  // namespace velmora
