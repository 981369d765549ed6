// An audio object of either framework generation driven through its records alone, by
// a host that answers as a check tells it: any pin count, buffers or none, a clock that
// jumps. For what a plug-in meets from a host that breaks its side of the contract.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/host/module_protocol.h"
#include "framework/host/requests.h"
#include "modhost/host_object.h"
#include "modhost/library.h"
#include "modhost/pins.h"

namespace modhost::validate {

class RawObject : public HostObject, private se::host::AudioServices {
public:
    // The object, made through the library's export; null with a message.
    static std::unique_ptr<RawObject> create(const PluginLibrary& library, std::string* error);
    ~RawObject() override;

    PluginKind kind() const { return m_kind; }
    // The declared pins, each with the slot the framework gives it.
    const std::vector<PinInfo>& pins() const { return m_pins; }
    int32_t declaredSlots() const { return m_declaredSlots; }

    // The host's answers.
    int32_t pin_count = 0;     // host opcode 14
    bool give_buffers = true;  // host opcode 7, and the audio variables written
    uint32_t clock = 0;        // host opcode 3
    int64_t sleep_requests = 0;
    int64_t requests = 0;

    // Buffers of `frames` for every slot below the pin count (at most kMostBuffers of
    // them), their addresses in the declared audio pins' variables unless the host gives
    // none. Call before open.
    static constexpr int32_t kMostBuffers = 4096;
    void prepare(int32_t frames);
    float* buffer(int32_t slot);
    int32_t bufferFrames() const { return m_frames; }

    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr, float opt = 0.0f);
    // The process entry as the record names it now (the newer generation's changes with
    // host opcode 22); the object, or the record, as the generation takes it.
    void process(int32_t offset, int32_t frames);
    // The newer generation's event entry; the older one's events are queued (opcode 7).
    void event(SeEvent* event);
    // Entries called with no object or record at all.
    void processWithoutObject(int32_t offset, int32_t frames);
    void eventWithoutObject(SeEvent* event);
    bool alive() const { return m_record != nullptr; }
    void close();

    se_answer onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) override;

private:
    RawObject() = default;

    // The host's answers, as the fields above give them; the rest is ignored.
    void outputStatus(int32_t, int32_t, int32_t) override {}
    void textWanted(int32_t) override {}
    int32_t sampleClock() override { return static_cast<int32_t>(clock); }
    float* slotBuffer(int32_t slot) override { return buffer(slot); }
    void sleepRequested() override { ++sleep_requests; }
    int32_t pinSlotCount() override { return pin_count; }
    void messageToEditor(int32_t, const void*, int32_t) override {}
    void processChanged() override;

    PluginKind m_kind = PluginKind::Module;
    void* m_record = nullptr;
    ModuleRecord* m_module = nullptr;
    LegacyModuleRecord* m_legacy = nullptr;
    ProcessFn m_process = nullptr;
    std::vector<PinInfo> m_pins;
    int32_t m_declaredSlots = 0;
    std::vector<std::vector<float>> m_buffers;
    int32_t m_frames = 0;
};

}  // namespace modhost::validate
