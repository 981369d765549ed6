// One audio module of the older interface (`main` export) driven the way its host
// drives it: every declared pin takes a slot, pin changes are queued ahead with
// dispatcher opcode 7 and carry their value, one process call per block with the
// record, sleep honoured with resume (opcode 8) before the next events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modhost/driven_module.h"

namespace modhost {

class LegacyInstance : public DrivenModule {
public:
    // Calls `main` and reads the pin list (dispatcher opcode 6, 0, 1, ...).
    static std::unique_ptr<LegacyInstance> create(const PluginLibrary& library, std::string* error);
    ~LegacyInstance() override;

    // Before open; sent to the module ahead of opcode 0 so that open sees them.
    void setSampleRate(float rate) override;
    void open() override;

    std::vector<std::pair<std::string, std::string>> describe() const override;

    LegacyModuleRecord* record() const { return m_record; }
    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                       float opt = 0.0f) override;
    // The process entry with the record, as the host calls it once per block.
    void process(int32_t buffer_offset, int32_t frames);
    // Host opcode 3's answer.
    void setClock(int64_t clock) { m_clock = clock; }
    // Buffer of a slot, for tests that drive the record themselves.
    float* buffer(int slot) { return slotBuffer(slot); }

private:
    LegacyInstance() = default;
    // The due changes queued ahead (opcode 7), then one process call for the block.
    void produceBlock(int64_t t0, int32_t n, const std::vector<Pending>& due) override;
    void queue(const Pending& change);
    // Request 2: the module asks for a Text pin's value; its variable gets the stored text.
    void textWanted(int32_t pin) override;

    LegacyModuleRecord* m_record = nullptr;
};

}  // namespace modhost
