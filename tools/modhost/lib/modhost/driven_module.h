// What the host keeps for every audio module it drives, whichever interface it has:
// the pin store, block buffers, sources, pending pin changes, outputs (collected, or
// handed to a sink block by block), the clock, sleep and the status reports. The
// interfaces differ only in how a block reaches the module (ModuleInstance,
// LegacyInstance).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/host/module_protocol.h"
#include "framework/host/requests.h"
#include "modhost/audio_host.h"
#include "modhost/host_object.h"

namespace modhost {

class DrivenModule : public AudioHost, public HostObject, protected se::host::AudioServices {
public:
    const std::vector<PinInfo>& pins() const override { return m_pins; }
    float sampleRate() const override { return m_sampleRate; }
    int32_t blockSize() const override { return m_blockSize; }
    void setBlockSize(int32_t frames) override;

    const PinValue& pinValue(int declared) const override { return m_values.at(static_cast<size_t>(declared)); }
    void setPinValue(int declared, const PinValue& value) override;
    void schedulePinValue(int64_t frame, int declared, const PinValue& value) override;
    void setSource(int declared, std::unique_ptr<Source> source) override;
    void setInputStatus(int declared, int32_t status, int64_t frame) override;

    void run(int64_t frames) override;
    void setOutputSink(OutputSink* sink) override { m_sink = sink; }
    const std::vector<float>& output(int declared) const override;
    void clearOutputs() override;

    int64_t now() const override { return m_time; }
    bool asleep() const override { return m_sleep.asleep(); }
    const RunStats& stats() const override { return m_stats; }
    const std::vector<StatusReport>& statusReports() const override { return m_statusReports; }

    // A host that keeps calling a module that asked to sleep (on by default: it stops).
    void setSleepHonoured(bool honoured) { m_sleepHonoured = honoured; }

    // Every request of the module, through the protocol's dispatch to the services below.
    se_answer onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) final;

protected:
    DrivenModule() = default;

    // A pin change on its way to the module: a value to write (or none, for a source's
    // edge) and the status to report, at a frame.
    struct Pending {
        int64_t frame;
        int declared;
        bool has_value;
        PinValue value;
        int32_t status;
    };

    // One block of n frames from t0, with the changes due in it in time order.
    virtual void produceBlock(int64_t t0, int32_t n, const std::vector<Pending>& due) = 0;

    // Any dispatcher call on the module's record.
    virtual se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                               float opt = 0.0f) = 0;
    // The pin list as the module answers it: declared numbers 0, 1, ... until the first
    // that answers 0, with the slots of the generation.
    void readPinList(se::host::Generation generation);
    bool validPin(int declared) const { return declared >= 0 && static_cast<size_t>(declared) < m_pins.size(); }
    // One buffer per Audio slot, its address in the variable the pin declared.
    void allocateBuffers(int32_t slot_count);
    // Outputs hold their last value while the module sleeps.
    void holdOutputs(int32_t offset, int32_t frames);
    void rememberOutputs(int32_t offset, int32_t frames);
    // Around every process call: after one that asked to sleep the host stops calling the
    // module, unless one of its inputs streams, for then the input may wake it at any sample.
    void beforeProcessCall() { m_sleep.beforeCall(); }
    void afterProcessCall();

    // The requests both generations make.
    void outputStatus(int32_t slot, int32_t status, int32_t time_stamp) override;
    int32_t sampleClock() override { return static_cast<int32_t>(m_clock); }
    float* slotBuffer(int32_t slot) override;
    void sleepRequested() override;
    int32_t pinSlotCount() override { return m_slotCount; }
    // Those of one generation only: the other asks nothing of them.
    void textWanted(int32_t) override {}
    void messageToEditor(int32_t, const void*, int32_t) override {}
    void processChanged() override {}

    std::vector<PinInfo> m_pins;
    int32_t m_slotCount = 0;
    std::vector<PinValue> m_values;                  // per declared pin
    std::vector<std::string> m_variableText;         // the text a Text variable points at
    std::vector<std::unique_ptr<Source>> m_sources;  // per declared pin
    std::vector<std::vector<float>> m_outputs;       // per declared pin
    std::vector<std::vector<float>> m_buffers;       // per slot; Audio slots only
    std::vector<float> m_lastOutput;                 // per slot
    std::vector<int32_t> m_audioOutputs;             // declared numbers of the audio outputs with a slot
    std::vector<Pending> m_pending;
    OutputSink* m_sink = nullptr;

    float m_sampleRate = 44100.0f;
    int32_t m_blockSize = 1024;
    bool m_opened = false;
    bool m_started = false;
    int64_t m_time = 0;   // frame of the next sample
    int64_t m_clock = 0;  // answer to host opcode 3
    se::host::SleepState m_sleep;
    bool m_sleepHonoured = true;
    RunStats m_stats;
    std::vector<StatusReport> m_statusReports;

private:
    // The changes due in [t0, t1) in time order, with the sources' samples in the input
    // buffers; the vectors are kept so that a block allocates nothing.
    const std::vector<Pending>& takeDue(int64_t t0, int64_t t1);
    std::vector<Pending> m_due;
    std::vector<int64_t> m_edges;

    // An audio input with a source, as the block loop reads it.
    struct Feed {
        int32_t declared;
        float* buffer;
        Source* source;
        bool is_static;          // changes only at its edges
        int32_t settled_frames;  // the buffer's first frames that hold the static source's value
        // A static source has no edge in [quiet_from, quiet_until).
        int64_t quiet_from = 0, quiet_until = 0;
    };
    void listFeeds();
    // The static feeds' part of takeDue, skipped while all of them are quiet.
    void takeStaticChanges(int64_t t0, int64_t t1);
    std::vector<Feed> m_feeds;  // the streaming ones first
    size_t m_streamingFeeds = 0;
    bool m_feedsListed = false;
    // Every static feed is quiet in [m_staticQuietFrom, m_staticQuietUntil), its buffer
    // settled for m_staticSettled frames: a block inside asks none of them anything.
    int64_t m_staticQuietFrom = 0, m_staticQuietUntil = 0;
    int32_t m_staticSettled = 0;
};

}  // namespace modhost
