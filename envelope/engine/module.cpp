#include "module.h"

#include <cstring>
#include <limits>

namespace velmora {
namespace {

constexpr ProcessFn kEnvelopeRoutine = se::processThunk<Module, &Module::process_envelope>;
constexpr ProcessFn kIdleRoutine = se::processThunk<Module, &Module::process_idle>;

// The host may put any 16-bit value on the stage pins; the tables have eight entries.
// An end stage outside 0..7 is taken as the nearest stage, and a sustain stage
// outside 0..7 as none, which is what the editor's "None" item sends.
int32_t effectiveEndStage(int16_t end_stage)
{
    return end_stage < 0 ? 0 : (end_stage > kStages - 1 ? kStages - 1 : end_stage);
}

int32_t effectiveSustainStage(int16_t sustain_stage)
{
    return (sustain_stage >= 0 && sustain_stage < kStages) ? sustain_stage : kStages;
}

// Counters run down for as long as the envelope runs or idles; they stop at their
// floor rather than wrap, since only their sign is ever looked at.
inline int32_t countDown(int32_t counter)
{
    return counter == std::numeric_limits<int32_t>::min() ? counter : counter - 1;
}

struct PinRow {
    const char* name;
    int32_t direction;
    int32_t data_type;
    int32_t flags;
    const char* default_value;
    const char* list;
};

constexpr PinRow kPinRows[] = {
    {"Gate", PinInput, PinAudio, 0, "0", nullptr},
    {"Sustain Seg", PinInput, PinEnum, 0x8500, nullptr, nullptr},
    {"End Seg", PinInput, PinEnum, 0x8500, nullptr, nullptr},
    {"Invert", PinInput, PinEnum, 0x8400, "0", "No,Yes"},
    {"Amp/Mod", PinInput, PinEnum, 0x8400, "0", "Amp,Mod"},
    {"Envelope Out", PinOutput, PinAudio, 0, nullptr, nullptr},
    {"EnvParams", PinInput, PinText, 0x8500, nullptr, nullptr},
    {"nodes", PinInput, PinText, 0x10500, nullptr, nullptr},
    {"Horiz Zoom", PinInput, PinFloat, 0x10500, nullptr, nullptr},
    {"Horiz Scroll Offset", PinInput, PinFloat, 0x10500, nullptr, nullptr},
    {"Load", PinInput, PinBool, 0x400, nullptr, nullptr},
    {"Save", PinInput, PinBool, 0x400, nullptr, nullptr},
    {"File Name", PinInput, PinText, 0x10410, "Envelope001.tr8", "tr8"},
    {"Bkgd RGB", PinInput, PinInt, 0x400, nullptr, nullptr},
    {"Text RGB", PinInput, PinInt, 0x400, nullptr, nullptr},
    {"Line RGB", PinInput, PinInt, 0x400, nullptr, nullptr},
    {"Node RGB", PinInput, PinInt, 0x400, nullptr, nullptr},
};
constexpr int32_t kPinCount = sizeof kPinRows / sizeof kPinRows[0];

}  // namespace

Module::Module(HostCallback callback, void* host_handle) : se::SEModule_base(callback, host_handle) {}

bool Module::pinProperties(int32_t index, PinProperties* properties)
{
    if (index < 0 || index >= kPinCount) return false;
    void* const variables[kPinCount] = {
        &gate_in,  &sustain_stage, &end_stage,  &invert,       &amp_mod,  &env_out,
        &env_params, &nodes_text,  &horiz_zoom, &horiz_scroll, &load,     &save,
        &file_name, &bkgd_rgb,     &text_rgb,   &line_rgb,     &node_rgb,
    };
    const PinRow& row = kPinRows[index];
    properties->variable = variables[index];
    properties->direction = row.direction;
    properties->data_type = row.data_type;
    properties->name = row.name;
    properties->default_value = row.default_value;
    properties->list = row.list;
    properties->flags = row.flags;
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
    callHost(HostMessageToEditor, sizeof rate, MessageOpen, &rate);
}

void Module::pinStatusChanged(se::SEPin* pin)
{
    if (pin->index() == kParamsPin && env_params) readParamsText(env_params, m_tables);
    selectRoutine();
}

void Module::selectRoutine()
{
    const se::SEPin* gate = pin(kGatePin);
    const int32_t gate_status = gate ? gate->status() : PinStatic;
    switchTo((gate_status >= PinStreaming || running) ? kEnvelopeRoutine : kIdleRoutine);

    const int32_t t = sampleClock();
    if (const se::SEPin* out = pin(kOutputPin)) {
        out->sendStatus(t, running ? PinStreaming
                                    : (gate_status >= PinStreaming ? gate_status : PinChangedOnce));
    }
}

namespace {

// Output of a running sample.
template <bool Inverted>
inline float shown(float level)
{
    return Inverted ? 1.0f - level : level;
}

// Counts a run of n running samples off a counter, as n single steps would.
inline int32_t countDown(int32_t counter, int32_t n)
{
    return counter < std::numeric_limits<int32_t>::min() + n ? std::numeric_limits<int32_t>::min() : counter - n;
}

}  // namespace

// The fast path of the running envelope: samples on which the gate stays high and the
// stage neither completes nor changes. Each sample does exactly what the full step
// does in that case; answers how many samples it produced from k on.
template <bool Inverted>
int32_t Module::steadyRun(const float* gate, float* out, int32_t k, int32_t count, float& lvl, int32_t& hold,
                          int32_t current_stage, int32_t sustain) const
{
    const float r = m_tables.stage_rate[current_stage];
    const float target = m_tables.stage_level[current_stage];
    int32_t j = k;
    if (current_stage == sustain) {
        // Waiting on the sustain current_stage: a rate current_stage sits on its target, a flat one holds.
        const bool reached = r > 0.0f ? lvl >= target : (r < 0.0f ? lvl <= target : r == 0.0f);
        if (!reached) return 0;
        if (r != 0.0f) lvl = target;
        for (; j < count && gate[j] > 0.0f; ++j) {
            out[j] = shown<Inverted>(lvl);
            lvl += 0.0f;
        }
    } else if (r > 0.0f) {
        for (; j < count && gate[j] > 0.0f && lvl < target; ++j) {
            out[j] = shown<Inverted>(lvl);
            lvl += r;
        }
    } else if (r < 0.0f) {
        for (; j < count && gate[j] > 0.0f && lvl > target; ++j) {
            out[j] = shown<Inverted>(lvl);
            lvl += r;
        }
    } else if (r == 0.0f) {
        // A flat current_stage completes on the sample that takes its counter below 0.
        for (; j < count && gate[j] > 0.0f && hold > j - k; ++j) {
            out[j] = shown<Inverted>(lvl);
            lvl += r;
        }
    }
    hold = countDown(hold, j - k);
    return j - k;
}

void Module::process_envelope(int32_t start, int32_t count)
{
    if (invert != 0)
        run<true>(start, count);
    else
        run<false>(start, count);
}

template <bool Inverted>
void Module::run(int32_t start, int32_t count)
{
    const float* const gate = gate_in + start;
    float* const out = env_out + start;
    const StageTables& t = m_tables;
    const int32_t sustain = effectiveSustainStage(sustain_stage);
    const int32_t end = effectiveEndStage(end_stage);
    const bool amp = amp_mod == 0;

    // The state lives in locals for the loop and goes back to the fields at the end.
    float level_now = level;
    float prev = prev_gate;
    int32_t stage_now = stage;
    int32_t hold = hold_counter;
    int32_t idle = idle_countdown;
    bool running_now = running;

    for (int32_t k = 0; k < count; ++k) {
        if (running_now && prev > 0.0f) {
            const int32_t n = steadyRun<Inverted>(gate, out, k, count, level_now, hold, stage_now, sustain);
            if (n > 0) {
                k += n - 1;
                prev = gate[k];
                continue;
            }
        } else if (!running_now) {
            // Idle: every sample up to the next start or release shows the same level.
            if (amp) level_now = 0.0f;
            int32_t j = k;
            for (; j < count; ++j) {
                const float g = gate[j];
                if (prev > 0.0f ? g == 0.0f : g > 0.0f) break;
                prev = g;
                out[j] = level_now;
            }
            if (j > k) {
                if (idle > 0) idle = idle > j - k ? idle - (j - k) : 0;
                if (idle <= 0 && processFunction() != kIdleRoutine) switchTo(kIdleRoutine);
                k = j - 1;
                continue;
            }
        }

        const float g = gate[k];
        if (!(prev > 0.0f) && g > 0.0f) {
            idle = 0;
            stage_now = 0;
            if (t.stage_rate[0] == 0.0f) level_now = t.stage_level[0];
            running_now = true;
            if (const se::SEPin* p = pin(kOutputPin)) p->sendStatus(sampleClock() + k, PinStreaming);
        } else if (prev > 0.0f && g == 0.0f) {
            stage_now = sustain < end ? sustain + 1 : end;
            if (t.stage_rate[stage_now] == 0.0f) level_now = t.stage_level[stage_now];
        }
        prev = g;

        if (running_now) {
            hold = countDown(hold);
            const float r = t.stage_rate[stage_now];
            const float target = t.stage_level[stage_now];
            float increment = r;
            const bool complete = r > 0.0f   ? level_now >= target
                                  : r < 0.0f ? level_now <= target
                                             : (r == 0.0f && stage_now != sustain && hold < 0);
            if (complete) {
                level_now = target;
                if (stage_now == sustain) {
                    increment = 0.0f;
                } else {
                    ++stage_now;
                    increment = 0.0f;
                    if (stage_now < kStages) {
                        hold = t.hold_count[stage_now];
                        if (t.stage_rate[stage_now] == 0.0f) level_now = t.stage_level[stage_now];
                        increment = t.stage_rate[stage_now];
                    }
                    if (stage_now > end) {
                        running_now = false;
                        level_now = t.stage_level[end];
                        idle = blockSize();
                    }
                }
            }
            if (running_now) {
                out[k] = shown<Inverted>(level_now);
                level_now += increment;
                continue;
            }
        }

        if (amp) level_now = 0.0f;
        out[k] = level_now;
        if (idle > 0) --idle;
        if (idle <= 0 && processFunction() != kIdleRoutine) switchTo(kIdleRoutine);
    }

    level = level_now;
    prev_gate = prev;
    stage = stage_now;
    hold_counter = hold;
    idle_countdown = idle;
    running = running_now;
}

void Module::process_idle(int32_t start, int32_t count)
{
    process_envelope(start, count);
    if (running) {
        switchTo(kEnvelopeRoutine);
        return;
    }
    if (idle_countdown > 0) return;
    const int32_t t = sampleClock();
    if (const se::SEPin* out = pin(kOutputPin)) out->sendStatus(t, PinChangedOnce);
    callHost(HostSleep);
}

}  // namespace velmora
