// The audio module of any plug-in of this interface, driven as a host drives it, for a
// DAW's processing call: the plug-in's exports are linked in and called directly, buffers
// are fixed at activation, pin changes and input edges reach the module between
// stretches (newer generation) or queued ahead (older generation), sleep holds the
// outputs, and nothing in process() allocates, locks or throws. Every call into the
// module runs under the caller's own floating-point mode, restored after it.
//
// One caller at a time: the format glue serialises set-up, value changes and process().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/se_abi.h"

namespace adapter {

// What a plug-in's binary hands the adapter: the exports of one generation.
struct PluginExports {
    GetModulePropertiesFn get_module_properties = nullptr;  // newer generation
    MakeModuleFn make_module = nullptr;                     // newer generation
    LegacyMainFn legacy_main = nullptr;                     // older generation
};

class ModuleHost {
public:
    static constexpr int kMostPins = 64;
    static constexpr size_t kTextCapacity = 16384;  // bytes of one text pin's value, its zero included
    static constexpr int kMostEvents = 512;         // pin changes and input edges of one stretch list
    // An input whose value holds this long between changes is reported as changing once at
    // each change (as a note gate arrives); one that changes more often streams.
    static constexpr int32_t kHeldFrames = 32;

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

    bool asleep() const noexcept { return m_asleep; }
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
        // Audio inputs: what the module was last told of the input.
        bool streaming = false;
        bool always_streams = false;
        uint32_t held_bits = 0;     // the held sample while not streaming
        int32_t filled = 0;         // frames from the buffer's start known to hold held_bits
        bool reported = false;
        std::unique_ptr<char[]> text;    // text pins: what the module reads
        std::unique_ptr<char[]> staged;  // text pins: the next value
        size_t staged_length = 0;
    };
    struct Change {
        int32_t frame;
        int16_t declared;
        int16_t status;
        bool has_value;
    };
    class CallScope;

    static se_answer SE_CALL hostCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* pointer,
                                          float opt);
    se_answer onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer);
    bool make() noexcept;
    void close() noexcept;
    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                       float opt = 0.0f) noexcept;
    void chunk(const float* const* inputs, float* const* outputs, uint32_t offset, int32_t frames) noexcept;
    // Copies a port into the pin's buffer, its offset added; true when every sample is
    // the pin's held value.
    bool fillInput(Pin& pin, const float* samples, int32_t frames) noexcept;
    void scanInput(int declared, int32_t frames, bool held_throughout) noexcept;
    void addChange(int32_t frame, int declared, int32_t status, bool has_value) noexcept;
    void writeVariable(Pin& pin) noexcept;
    void deliver(const Change& change) noexcept;
    void queueLegacy(const Change& change) noexcept;
    void stretch(int32_t offset, int32_t frames) noexcept;
    float* outputBuffer(int k) noexcept;  // the k-th audio output's slot buffer
    // A sleeping module's outputs hold the last value it wrote.
    void holdOutputs(int32_t offset, int32_t frames) noexcept;
    void rememberOutputs(int32_t end) noexcept;
    // After a process call that asked to sleep: asleep unless an input streams.
    void honourSleepRequest() noexcept;
    bool anyInputStreams() const noexcept;
    float* slotBuffer(int32_t slot) noexcept;

    PluginExports m_exports;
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
    std::array<Change, kMostEvents> m_changes{};
    int m_changeCount = 0;
    float m_sampleRate = 0.0f;
    int32_t m_blockFrames = 0;
    bool m_opened = false;
    bool m_started = false;
    bool m_asleep = false;
    bool m_sleepRequested = false;
    int64_t m_time = 0;   // frames processed since open
    int64_t m_clock = 0;  // what the module reads as the sample clock
    uint64_t m_processCalls = 0;
};

}  // namespace adapter
