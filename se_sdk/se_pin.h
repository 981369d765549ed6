// One pin slot of an audio module: where its value lives, who owns it, its status.
// Shared by both framework generations.
#pragma once

#include "host_link.h"

namespace se {

class SEPin {
public:
    SEPin() = default;
    virtual ~SEPin() = default;

    // Called by the owner's open. A pin without a variable gets its own storage by
    // type; the older generation gives an Int pin none (int_has_storage false).
    void init(HostLink* owner, int32_t index, void* variable, int32_t data_type,
              bool int_has_storage = true);

    // Asks the host to report a new status for this pin from the given time.
    void sendStatus(int32_t time, int32_t status) const;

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

    // Replaces any earlier array; on allocation failure the module has no pins.
    bool allocate(int32_t count);
    void release();
    int32_t count() const { return m_count; }
    // The pin in slot `index`, or null when there is no such slot or open left it
    // empty (no declared pin for it): a status event for such a slot reaches no one.
    SEPin* at(int32_t index) const
    {
        SEPin* p = slot(index);
        return p && p->owner() ? p : nullptr;
    }
    // Any slot, filled or not, for open to fill.
    SEPin* slot(int32_t index) const
    {
        return (m_pins && index >= 0 && index < m_count) ? &m_pins[index] : nullptr;
    }
    bool empty() const { return m_pins == nullptr; }

private:
    SEPin* m_pins = nullptr;
    int32_t m_count = 0;
};

}  // namespace se
