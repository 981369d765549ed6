// One audio module of the newer framework driven the way a host drives it: pin slots
// and values, block buffers, stretches split at events, status reports, sleep.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modhost/audio_host.h"
#include "modhost/host_object.h"

namespace modhost {

struct EditorMessage {
    int32_t identifier;
    std::vector<uint8_t> data;
};


// Reads a module library's properties (index 0); false when the library answers 0.
bool readModuleProperties(const PluginLibrary& library, ModuleProperties& properties);

class ModuleInstance : public AudioHost, public HostObject {
public:
    // Creates the audio object (makeModule index 0, type 1) and reads its pin list.
    static std::unique_ptr<ModuleInstance> create(const PluginLibrary& library, std::string* error);
    ~ModuleInstance() override;

    // Before open.
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void open() override;

    const std::vector<PinInfo>& pins() const override { return m_pins; }
    int32_t slotCount() const { return m_slotCount; }
    float sampleRate() const override { return m_sampleRate; }
    int32_t blockSize() const override { return m_blockSize; }

    // The value a pin holds; a change is written into the module and reported to it at
    // the present time, between stretches.
    const PinValue& pinValue(int declared) const override { return m_values.at(static_cast<size_t>(declared)); }
    void setPinValue(int declared, const PinValue& value) override;
    // A change at a later frame.
    void schedulePinValue(int64_t frame, int declared, const PinValue& value) override;
    // A change the editor makes: stored at once, so that it reads back at once, and
    // written into the module and reported to it between stretches as setPinValue does.
    void storePinValue(int declared, const PinValue& value);
    // Feeds an audio input pin.
    void setSource(int declared, std::unique_ptr<Source> source) override;

    // Produces the next `frames` frames; each output pin's samples are appended to
    // output(declared).
    void run(int64_t frames) override;
    const std::vector<float>& output(int declared) const override;
    void clearOutputs() override;

    int64_t now() const override { return m_time; }
    bool asleep() const override { return m_asleep; }
    const RunStats& stats() const override { return m_stats; }
    const std::vector<StatusReport>& statusReports() const override { return m_statusReports; }

    // Messages for the editor (host opcode 17) are kept until an editor takes them.
    using MessageSink = std::function<void(const EditorMessage&)>;
    void setEditorSink(MessageSink sink);
    const std::vector<EditorMessage>& editorMessages() const { return m_messages; }

    ModuleRecord* record() const { return m_record; }
    void* object() const { return m_record ? m_record->object : nullptr; }
    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                       float opt = 0.0f);

    se_answer onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) override;

private:
    ModuleInstance() = default;
    struct Pending {
        int64_t frame;
        int declared;
        bool has_value;
        PinValue value;
        int32_t status;
    };

    void deliver(const Pending& change);
    void processStretch(int32_t offset, int32_t frames);
    void writeVariable(int declared);

    ModuleRecord* m_record = nullptr;
    std::vector<PinInfo> m_pins;
    std::vector<PinValue> m_values;
    std::vector<std::string> m_variableText;  // text whose address a Text variable holds
    std::vector<int> m_slotPin;               // declared pin of each slot
    int32_t m_slotCount = 0;
    std::vector<std::vector<float>> m_buffers;  // per slot; Audio slots only
    std::vector<std::unique_ptr<Source>> m_sources;  // per declared pin
    std::vector<std::vector<float>> m_outputs;       // per declared pin
    std::vector<float> m_lastOutput;                 // per slot, held while asleep
    std::vector<Pending> m_pending;

    float m_sampleRate = 44100.0f;
    int32_t m_blockSize = 1024;
    bool m_opened = false;
    bool m_started = false;
    ProcessFn m_process = nullptr;
    int64_t m_time = 0;       // frame of the next sample
    int64_t m_clock = 0;      // answer to host opcode 3
    bool m_asleep = false;
    bool m_sleepRequested = false;
    RunStats m_stats;
    std::vector<StatusReport> m_statusReports;
    std::vector<EditorMessage> m_messages;
    MessageSink m_editorSink;
};

}  // namespace modhost
