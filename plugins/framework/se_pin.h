// One pin slot of an audio module: where its value lives, who owns it, its status.
// Shared by both framework generations.
#pragma once

#include "framework/host_link.h"

namespace se {

class SEPin {
public:
    SEPin() = default;
    // [between stretches] pins are made at open and freed at close, with the owner's array.
    virtual ~SEPin() = default;

    // [between stretches] from the owner's open. A pin without a variable gets its own
    // storage by type; the older generation gives an Int pin none (int_has_storage false).
    void init(HostLink* owner, int32_t index, void* variable, int32_t data_type,
              bool int_has_storage = true);
    // [between stretches] from the owner's open: a slot no declared pin fills knows its
    // owner and its own index, and holds no variable and no value.
    void initEmpty(HostLink* owner, int32_t index);
    // [any] False for a slot that no declared pin filled.
    bool declared() const { return m_declared; }

    // [processing] or [between stretches]: asks the host to report a new status for this
    // pin from the given time.
    void sendStatus(int32_t time, int32_t status) const;

    // [any] What the pin is; the status changes between stretches only.
    void* variable() const { return m_variable; }
    HostLink* owner() const { return m_owner; }
    int32_t index() const { return m_index; }
    int32_t status() const { return m_status; }
    void setStatus(int32_t status) { m_status = status; }
    int32_t dataType() const { return m_dataType; }

private:
    void* m_variable = nullptr;  // module variable, own storage, or null
    HostLink* m_owner = nullptr;
    int32_t m_index = 0;         // slot number
    int32_t m_status = PinStatic;
    int32_t m_dataType = PinEnum;
    bool m_declared = false;
    union {
        int16_t enum_value;
        uint8_t flag;
        float real;
        int32_t integer;
        float* buffer;
    } m_storage{};
};

// The pin slots of one module, created at open and released as a whole.
class PinArray {
public:
    PinArray() = default;
    ~PinArray() { delete[] m_pins; }
    PinArray(const PinArray&) = delete;
    PinArray& operator=(const PinArray&) = delete;

    // Replaces any earlier array with `count` empty slots of `owner`, each with its own
    // index; on allocation failure the module has no pins.
    bool allocate(int32_t count, HostLink* owner);
    void release();
    int32_t count() const { return m_count; }
    SEPin* at(int32_t index) const
    {
        return (m_pins && index >= 0 && index < m_count) ? &m_pins[index] : nullptr;
    }
    bool empty() const { return m_pins == nullptr; }

private:
    SEPin* m_pins = nullptr;
    int32_t m_count = 0;
};

}  // namespace se
