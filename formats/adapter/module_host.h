// The audio module of any plug-in of this interface, driven as a host drives it, for a
// DAW's processing call: the plug-in's exports are linked in and called directly, buffers
// are fixed at activation, pin changes and input edges reach the module between
// stretches (newer generation) or queued ahead (older generation), sleep holds the
// outputs, and nothing in process() allocates, locks or throws. Every call into the
// module runs under the caller's own floating-point mode, restored after it.
//
// One caller at a time: the format glue serialises set-up, value changes and process().
//
// The work is in three files: module_host.cpp (making the module, its pins and values,
// opening, the requests it makes), module_host_block.cpp (the block loop: chunks,
// stretches, events delivered or queued, sleep, the outputs) and input_watch.cpp (what
// the module is told of each audio input).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "formats/adapter/change_list.h"
#include "formats/adapter/input_watch.h"
#include "framework/host/module_protocol.h"
#include "framework/host/requests.h"
#include "framework/se_abi.h"

namespace adapter {

// What a plug-in's binary hands the adapter: the exports of one generation.
struct PluginExports {
    GetModulePropertiesFn get_module_properties = nullptr;  // newer generation
    MakeModuleFn make_module = nullptr;                     // newer generation
    LegacyMainFn legacy_main = nullptr;                     // older generation
};

class ModuleHost : private se::host::AudioServices {
public:
    static constexpr int kMostPins = 64;
    static constexpr size_t kTextCapacity = 16384;  // bytes of one text pin's value, its zero included

    // [set-up] Makes the module and reads its pins; valid() tells whether that worked.
    explicit ModuleHost(const PluginExports& exports) noexcept;
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    bool valid() const noexcept;
    int pinCount() const noexcept;
    // The declared pin's row as the module answers it; null past the last.
    const PinProperties* pin(int declared) const noexcept;

    // [any caller, serialised] A new value, delivered at the start of the next process().
    // Enum, Int and Bool pins take the value rounded to an integer; Float pins the value;
    // an audio input adds it to every sample of its port.
    void setValue(int declared, float value) noexcept;
    float value(int declared) const noexcept;
    // False, changing nothing, for a pin that is not Text or a text longer than the capacity.
    bool setText(int declared, std::string_view text) noexcept;
    std::string_view text(int declared) const noexcept;

    // [set-up] The audio input is reported to the module as streaming throughout, whatever
    // its samples hold.
    void setAlwaysStreaming(int declared) noexcept;

    // [set-up] Opens the module at this rate for blocks of at most max_frames; a module
    // open at another rate or size is made anew and given every value again. Allocates.
    bool activate(float sample_rate, int32_t max_frames) noexcept;
    void deactivate() noexcept;
    float sampleRate() const noexcept { return m_sampleRate; }

    // [processing] One host block of any length: inputs[k] is the k-th audio input pin in
    // declared order (null reads silence), outputs[k] the k-th audio output pin.
    void process(const float* const* inputs, float* const* outputs, uint32_t frames) noexcept;

    bool asleep() const noexcept { return m_sleep.asleep(); }
    // True on a thread while it runs inside a call into a module: what a plug-in does
    // there (its own allocations) is not the adapter's.
    static bool insideModule() noexcept;
    uint64_t processCalls() const noexcept { return m_processCalls; }

private:
    struct Pin {
        PinProperties properties{};
        int32_t slot = -1;          // the module's slot; -1 for a pin of the editor alone
        float number = 0.0f;        // the value of a non-text pin, the offset of an audio input
        bool changed = false;       // to be delivered at the next process()
        InputWatch watch;           // audio inputs: what the module was last told of the input
        std::unique_ptr<char[]> text;    // text pins: what the module reads
        std::unique_ptr<char[]> staged;  // text pins: the next value
        size_t staged_length = 0;
    };
    class CallScope;

    static se_answer SE_CALL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* pointer,
                                          float opt);
    bool make() noexcept;
    void close() noexcept;
    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                       float opt = 0.0f) noexcept;
    void chunk(const float* const* inputs, float* const* outputs, uint32_t offset, int32_t frames) noexcept;
    // The k-th audio input's port, copied into its buffer and watched over the chunk.
    void watchInput(int k, const float* const* inputs, uint32_t offset, int32_t frames) noexcept;
    void writeVariable(Pin& pin) noexcept;
    void deliver(const Change& change) noexcept;
    void queueLegacy(const Change& change) noexcept;
    void stretch(int32_t offset, int32_t frames) noexcept;
    float* outputBuffer(int k) noexcept;  // the k-th audio output's slot buffer
    // A sleeping module's outputs hold the last value it wrote.
    void holdOutputs(int32_t offset, int32_t frames) noexcept;
    void rememberOutputs(int32_t end) noexcept;
    // After a process call that asked to sleep: asleep unless an input streams.
    void afterProcessCall() noexcept;
    bool anyInputStreams() const noexcept;

    // [processing, between stretches] The module's requests.
    void outputStatus(int32_t, int32_t, int32_t) override {}  // the adapter copies every sample anyway
    void textWanted(int32_t pin) override;
    int32_t sampleClock() override { return static_cast<int32_t>(m_clock); }
    float* slotBuffer(int32_t slot) noexcept override;
    void sleepRequested() override { m_sleep.request(); }
    int32_t pinSlotCount() override { return m_slotCount; }
    void messageToEditor(int32_t, const void*, int32_t) override {}  // a DAW build's module has no editor
    void processChanged() override;

    PluginExports m_exports;
    se::host::Generation m_generation = se::host::Generation::Newer;
    bool m_legacy = false;
    ModuleRecord* m_record = nullptr;
    LegacyModuleRecord* m_legacyRecord = nullptr;
    ProcessFn m_process = nullptr;
    std::array<Pin, kMostPins> m_pins;
    int m_pinCount = 0;
    int32_t m_slotCount = 0;
    std::unique_ptr<float[]> m_buffers;    // one block per slot, slot-major
    std::array<int16_t, kMostPins> m_audioInputs{};
    std::array<int16_t, kMostPins> m_audioOutputs{};
    int m_audioInputCount = 0;
    int m_audioOutputCount = 0;
    std::array<float, kMostPins> m_lastOutput{};
    ChangeList m_changes;
    float m_sampleRate = 0.0f;
    int32_t m_blockFrames = 0;
    bool m_opened = false;
    bool m_started = false;
    se::host::SleepState m_sleep;
    int64_t m_time = 0;   // frames processed since open
    int64_t m_clock = 0;  // what the module reads as the sample clock
    uint64_t m_processCalls = 0;
};

}  // namespace adapter
