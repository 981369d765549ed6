// The audio side of the envelope plug-in: seventeen pins, the parameter text reader
// and the per-sample eight-stage generator.
#pragma once

#include "se_module_base.h"
#include "params_text.h"
#include "pins.h"
#include "stage_index.h"

namespace velmora {

class Module : public se::SEModule_base {
public:
    Module(HostCallback callback, void* host_handle);

    // Processing side, between stretches: parses "EnvParams" when it changed, then
    // chooses the routine and reports the output's status.
    void pinStatusChanged(se::SEPin* pin) override;
    // Dispatcher opcode 0: the main routine, the pin slots, cleared stages, and the
    // sample rate sent to the editor.
    void open() override;
    bool pinProperties(int32_t index, PinProperties* properties) override;

    // Processing side: the main routine and the one used while silent. Without a gate
    // or an output buffer (a host that gave fewer pin slots) a call does nothing.
    void process_envelope(int32_t start, int32_t count);
    void process_idle(int32_t start, int32_t count);

private:
    // The rule for one sample: gate sample g at offset k of the call; answers the
    // output sample.
    float step(float g, int32_t k);
    void selectRoutine();
    void switchTo(ProcessFn routine) { setProcessFunction(routine); }
    void switchToIdle();
    // The sample clock at offset k of the call; the 32-bit time wraps.
    int32_t clockAt(int32_t k) const;

    // The fast layer (fast_runs.cpp): the same samples as `step`, faster, for runs of
    // samples whose outcome is known ahead. Each answers how many samples from k it
    // produced, 0 when it cannot take the sample at k.
    int32_t fastRun(const float* gate, float* out, int32_t k, int32_t count);
    template <bool Inverted, bool High>
    int32_t steadyRun(const float* gate, float* out, int32_t k, int32_t count);
    int32_t idleRun(const float* gate, float* out, int32_t k, int32_t count);

    StageTables m_tables;         // stage_level, stage_rate, hold_count
    int32_t hold_counter = 0;     // samples left in the current flat stage
    float* gate_in = nullptr;     // pin 0 buffer
    float* env_out = nullptr;     // pin 5 buffer
    float prev_gate = 0.0f;
    float level = 0.0f;           // before inversion
    int32_t stage = 0;            // 0..7, or end stage + 1 once past it
    int32_t idle_countdown = 0;   // samples before the idle routine takes over
    bool running = false;
    int16_t sustain_stage = 2;    // pin 1: 0..6, or 8 for none
    int16_t end_stage = 3;        // pin 2: 0..7
    int16_t invert = 0;           // pin 3
    int16_t amp_mod = 0;          // pin 4: 0 Amp, 1 Mod
    const char* env_params = nullptr;  // pin 6, owned by the host
    const char* file_name = nullptr;   // pin 12, editor only
    bool load = false, save = false;   // pins 10, 11, editor only
    const char* nodes_text = nullptr;  // pin 7, editor only
    int32_t bkgd_rgb = 0, text_rgb = 0, line_rgb = 0, node_rgb = 0;  // pins 13..16
    float horiz_zoom = 0.0f, horiz_scroll = 0.0f;                    // pins 8, 9
};

// Counters run down for as long as the envelope runs or idles; they stop at their
// floor rather than wrap, since only their sign is ever looked at.
inline int32_t countDown(int32_t counter, int32_t n = 1)
{
    return counter < INT32_MIN + n ? INT32_MIN : counter - n;
}

}  // namespace velmora
