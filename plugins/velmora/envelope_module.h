// The audio side of the envelope plug-in: its seventeen pins, the parameter text read
// into the generator's tables, and the host requests the generator's answers call for.
#pragma once

#include "framework/se_module_base.h"
#include "velmora/dsp/envelope_generator.h"
#include "velmora/dsp/params_text.h"
#include "velmora/pins.h"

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
    // The variable the host writes for pin `pin`.
    void* pinVariable(EnvelopePin pin);
    void selectRoutine();
    void switchTo(ProcessFn routine) { setProcessFunction(routine); }
    // The sample clock at offset k of the call; the 32-bit time wraps.
    int32_t clockAt(int32_t k) const;

    EnvelopeGenerator m_envelope;  // pins 1..4 are its stage settings
    float* gate_in = nullptr;      // pin 0 buffer
    float* env_out = nullptr;      // pin 5 buffer
    const char* env_params = nullptr;  // pin 6, owned by the host
    const char* file_name = nullptr;   // pin 12, editor only
    bool load = false, save = false;   // pins 10, 11, editor only
    const char* nodes_text = nullptr;  // pin 7, editor only
    int32_t bkgd_rgb = 0, text_rgb = 0, line_rgb = 0, node_rgb = 0;  // pins 13..16
    float horiz_zoom = 0.0f, horiz_scroll = 0.0f;                    // pins 8, 9
};

}  // namespace velmora
