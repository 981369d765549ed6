// One audio module of the older interface (`main` export) driven the way its host
// drives it: every declared pin takes a slot, pin changes are queued ahead with
// dispatcher opcode 7 and carry their value, one process call per block with the
// record, sleep honoured with resume (opcode 8) before the next events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modhost/audio_host.h"
#include "modhost/host_object.h"

namespace modhost {

class LegacyInstance : public AudioHost, public HostObject {
public:
    // Calls `main` and reads the pin list (dispatcher opcode 6, 0, 1, ...).
    static std::unique_ptr<LegacyInstance> create(const PluginLibrary& library, std::string* error);
    ~LegacyInstance() override;

    // Before open; sent to the module ahead of opcode 0 so that open sees them.
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void open() override;

    const std::vector<PinInfo>& pins() const override { return m_pins; }
    float sampleRate() const override { return m_sampleRate; }
    int32_t blockSize() const override { return m_blockSize; }

    const PinValue& pinValue(int declared) const override { return m_values.at(static_cast<size_t>(declared)); }
    void setPinValue(int declared, const PinValue& value) override;
    void schedulePinValue(int64_t frame, int declared, const PinValue& value) override;
    void setSource(int declared, std::unique_ptr<Source> source) override;

    void run(int64_t frames) override;
    const std::vector<float>& output(int declared) const override;
    void clearOutputs() override;

    int64_t now() const override { return m_time; }
    bool asleep() const override { return m_asleep; }
    const RunStats& stats() const override { return m_stats; }
    const std::vector<StatusReport>& statusReports() const override { return m_statusReports; }
    std::vector<std::pair<std::string, std::string>> describe() const override;

    LegacyModuleRecord* record() const { return m_record; }
    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                       float opt = 0.0f);
    // The process entry with the record, as the host calls it once per block.
    void process(int32_t buffer_offset, int32_t frames);
    // Host opcode 3's answer.
    void setClock(int64_t clock) { m_clock = clock; }
    // Buffer of a slot, for tests that drive the record themselves.
    float* buffer(int slot);

    se_answer onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) override;

private:
    LegacyInstance() = default;
    struct Pending {
        int64_t frame;
        int declared;
        bool has_value;
        PinValue value;
        int32_t status;
    };
    void queue(const Pending& change);
    int32_t eventValue(int declared) const;

    LegacyModuleRecord* m_record = nullptr;
    std::vector<PinInfo> m_pins;
    std::vector<PinValue> m_values;
    std::vector<std::string> m_variableText;  // the text a Text pin's variable points at
    std::vector<std::vector<float>> m_buffers;       // per slot (= declared pin); Audio only
    std::vector<std::unique_ptr<Source>> m_sources;  // per declared pin
    std::vector<std::vector<float>> m_outputs;       // per declared pin
    std::vector<float> m_lastOutput;                 // per slot, held while asleep
    std::vector<Pending> m_pending;

    float m_sampleRate = 44100.0f;
    int32_t m_blockSize = 1024;
    bool m_opened = false;
    bool m_started = false;
    int64_t m_time = 0;   // frame of the next sample
    int64_t m_clock = 0;  // answer to host opcode 3
    bool m_asleep = false;
    bool m_sleepRequested = false;
    RunStats m_stats;
    std::vector<StatusReport> m_statusReports;
};

}  // namespace modhost
