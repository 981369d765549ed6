// The biquad filter module: thirteen pins, the choice among seven processing
// operations, coefficient design through the shared tables.
#pragma once

#include <memory>

#include "biquad/dsp/biquad_step.h"
#include "biquad/dsp/design.h"
#include "biquad/pins.h"
#include "framework/legacy/legacy_module_base.h"

namespace biquad {

class Module : public se::legacy::SEModule_base {
public:
    explicit Module(HostCallback callback);
    ~Module() override;

    // Processing side, between stretches: answered by select_process.
    void pinStatusChanged(se::SEPin* pin) override;
    // Dispatcher opcode 0: first processing function, pins, rate, tables, first design.
    void open() override;
    bool moduleProperties(LegacyModuleProperties* properties) override;
    bool pinProperties(int32_t index, PinProperties* properties) override;
    // Dispatcher opcode 2. After open the rate-dependent state follows the new rate.
    void setSampleRate(float rate) override;

    // Processing side: (start offset, sample count), count at least 1.
    virtual void process_hz_economy(int32_t start, int32_t count);
    virtual void process_volts_economy(int32_t start, int32_t count);
    virtual void process_custom_economy(int32_t start, int32_t count);
    virtual void process_hz_fast(int32_t start, int32_t count);
    virtual void process_volts_fast(int32_t start, int32_t count);
    virtual void process_custom_fast(int32_t start, int32_t count);
    void process_silence(int32_t start, int32_t count);

    // Fast Modulation as the rule reads, one sample at a time: the redesign test, a
    // redesign when it holds, the filter step. The installed operations run the same
    // samples faster (fastModulation, fast_modulation.cpp). Defined in
    // fast_modulation_rule.cpp, which only the tests and benchmarks link (biquad_rule).
    void fastModulationRule(int32_t start, int32_t count, bool volts);

    // [any] How many redesigns Fast Modulation designs side by side: 4 (SSE2), or natively
    // where the processor has AVX2 also 8 and 16 (two sets of eight, each design in the
    // other's shadow). Every width gives the same samples. An instance starts with the
    // widest it can: sixteen lanes, two designs side by side, measured 9 to 13 % faster
    // than eight whether samples move every 1, 2, 4 or 16 samples; a test or a benchmark
    // may ask for another. A width this processor cannot run is refused, and nothing changes.
    static int32_t widestDesignLanes();
    static int32_t defaultDesignLanes();
    int32_t designLanes() const { return m_designLanes; }
    bool setDesignLanes(int32_t width);

    // Chooses and installs the processing operation after a pin change.
    void select_process(se::SEPin* changed);
    // Designs the coefficients in force, for the current filter type, from hertz, octaves
    // and decibels through this instance's tables (designFromTables); without tables,
    // nothing.
    void designCoefficientsInForce(float frequency_hz, float bandwidth_octaves, float gain_db);

    // State no host can see, for tests and tools.
    const Coefficients& coefficients() const { return m_coefficients; }
    const FilterState& state() const { return m_state; }
    const Tables* tables() const { return m_tables.get(); }
    // What a design needs of the sample rate, from the fields that hold it.
    DesignRate rate() const { return {nyquist, radians_per_hz}; }
    int32_t filterType() const { return filter_type; }
    int32_t inputMode() const { return input_mode; }
    int32_t silenceCountdown() const { return silence_countdown; }
    float lastFrequency() const { return last_frequency; }
    float lastBandwidth() const { return last_bandwidth; }
    float lastGain() const { return last_gain; }
    int32_t lastFilterType() const { return last_filter_type; }
    int64_t redesignCount() const { return m_redesigns; }
    template <class Op>
    static ProcessFunction operation(Op op) { return static_cast<ProcessFunction>(op); }

private:
    // The variable of each pin, bound by name.
    void* pinVariable(BiquadPin pin);
    // The redesign test at sample k of the current buffers, and the redesign itself.
    bool parametersChanged(int32_t k) const;
    void redesign(int32_t k, bool volts);
    void loadCustom(int32_t k);
    void filter(int32_t start, int32_t count);
    void economy(int32_t start, int32_t count, bool volts);
    void fastModulation(int32_t start, int32_t count, bool volts);
    bool designingBuffersReady() const;
    bool customBuffersReady() const;
    void followSampleRate();

    float* input_buffer = nullptr;
    float* frequency_buffer = nullptr;
    float last_frequency = 0.0f;  // raw "Center Freq" sample of the last design
    float* bandwidth_buffer = nullptr;
    float last_bandwidth = 0.0f;  // raw "Bandwidth" sample of the last design
    float* gain_buffer = nullptr;
    float last_gain = 0.0f;       // raw "Gain" sample of the last design
    float* output_buffer = nullptr;
    float* a0_buffer = nullptr;
    float* a1_buffer = nullptr;
    float* a2_buffer = nullptr;
    float* b1_buffer = nullptr;
    float* b2_buffer = nullptr;
    float nyquist = 0.0f;          // hertz
    FilterState m_state;
    Coefficients m_coefficients;
    float radians_per_hz = 0.0f;
    float sample_rate = 0.0f;      // hertz
    int32_t filter_type = LowPass;   // pin "Filter Type"
    int32_t last_filter_type = LowPass;
    int32_t input_mode = kHzOctaveDb;  // pin "Input Mode"
    int32_t quality = kEconomy;        // pin "Quality"
    int32_t silence_countdown = 0; // samples of silence before asking to sleep

    std::shared_ptr<const Tables> m_tables;  // of this instance's rate, read-only
    // The coefficients in force were not designed from the current parameters (Custom
    // loaded them, or the sample rate changed): the next designing call redesigns.
    bool m_designStale = false;
    bool m_opened = false;
    int64_t m_redesigns = 0;
    int32_t m_designLanes = defaultDesignLanes();
};

}  // namespace biquad
