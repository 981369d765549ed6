// Base of the filter's audio module, of the older framework generation: one fixed
// process entry that splits every block at the times of queued events, status events
// that carry the pin's new value, and the module's own sample clock.
#pragma once

#include "event_queue.h"
#include "se_pin.h"

namespace biquad::legacy {

class SEModule_base : public se::HostLink {
public:
    // A processing function of the concrete module: (buffer offset, frame count).
    using ProcessFunction = void (SEModule_base::*)(int32_t, int32_t);

    explicit SEModule_base(HostCallback callback);

    // Processing side, between stretches: after a status event wrote the pin's value.
    virtual void pinStatusChanged(se::SEPin* pin);
    virtual ~SEModule_base();
    // The process entry's work: one host block, split at queued event times.
    virtual void processWithEvents(int32_t buffer_offset, int32_t frames);
    // Any dispatcher call from the host except the destruction after opcode 1.
    virtual se_answer dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt);
    // Dispatcher opcode 0: sample clock, then one pin per slot from the declarations.
    virtual void open();
    // Dispatcher opcode 1, before the entry destroys the module.
    virtual void close();
    virtual void hook();  // never called by the framework
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(int32_t frames);
    virtual float sampleRate() const;
    virtual int32_t blockSize() const;
    // Processing side: one due event, with the sample clock at its time stamp.
    virtual void handleEvent(LegacySeEvent* event);
    // Dispatcher opcode 9; the record's three addresses are filled on true.
    virtual bool moduleProperties(LegacyModuleProperties* properties);
    // Describes declared pin number `index`; the record arrives zero-filled.
    virtual bool pinProperties(int32_t index, PinProperties* properties);
    virtual bool query5(void* address);  // dispatcher opcode 5
    virtual bool query4(void* address);  // dispatcher opcode 4
    // Dispatcher opcode 8: the clock follows the host again, late events move up to it.
    virtual void resume();
    // Event type 2.
    virtual void dataEvent(int32_t time_stamp, int32_t value, int16_t item);

    // The pin in slot index, or null when there is no such slot or no declared pin
    // filled it. A status event here carries a value and the filter counts a streaming
    // status as a streaming input, so a status for a pin that is not there is dropped.
    se::SEPin* pin(int32_t index) const
    {
        se::SEPin* p = m_pins.at(index);
        return p && p->declared() ? p : nullptr;
    }
    int32_t pinCount() const { return m_pins.count(); }
    // The time of the next frame this module will produce.
    uint32_t SampleClock() const { return m_sampleClock; }
    // Processing side: the output will not change; the host may stop calling.
    void sleep() const { callHost(AudioHostSleep); }
    bool eventsPending() const { return !m_events.empty(); }
    const EventQueue& events() const { return m_events; }
    ProcessFunction processFunction() const { return m_process; }

    LegacyModuleRecord* record() { return &m_record; }
    static SEModule_base* fromRecord(LegacyModuleRecord* record)
    {
        return record ? static_cast<SEModule_base*>(record->object) : nullptr;
    }

    // Queues a call of `function(argument)` at `time`; the framework owns the block.
    bool queueDeferredCall(uint32_t time, void(SE_CALL* function)(intptr_t), intptr_t argument);

protected:
    // Stores the processing function; the framework itself calls it, the host is not told.
    void setProcessFunction(ProcessFunction function) { m_process = function; }

private:
    void idle(int32_t, int32_t) {}
    void runStretch(int32_t buffer_offset, int32_t frames) { (this->*m_process)(buffer_offset, frames); }

    LegacyModuleRecord m_record;
    float m_sampleRate = 44100.0f;
    int32_t m_blockSize = 1024;
    se::PinArray m_pins;
    uint32_t m_sampleClock = 0;
    ProcessFunction m_process = &SEModule_base::idle;
    EventQueue m_events;
};

}  // namespace biquad::legacy
