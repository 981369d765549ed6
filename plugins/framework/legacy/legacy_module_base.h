// Base of the filter's audio module, of the older framework generation: one fixed
// process entry that splits every block at the times of queued events, status events
// that carry the pin's new value, and the module's own sample clock.
#pragma once

#include "framework/legacy/event_queue.h"
#include "framework/se_pin.h"

namespace se::legacy {

class SEModule_base : public se::HostLink {
public:
    // [processing] A processing function of the concrete module: (buffer offset, frame count).
    using ProcessFunction = void (SEModule_base::*)(int32_t, int32_t);

    // [any] before open: from main; the record is filled, there are no pins.
    explicit SEModule_base(HostCallback callback);

    // [between stretches] after open, inside the process entry: a status event wrote the
    // pin's value; re-read variables here.
    virtual void pinStatusChanged(se::SEPin* pin);
    // [between stretches] from the dispatcher entry after opcode 1: frees what is queued.
    virtual ~SEModule_base();
    // [processing] after open: the process entry's work, one host block split at queued
    // event times.
    virtual void processWithEvents(int32_t buffer_offset, int32_t frames);
    // [between stretches] any dispatcher call from the host except the destruction after
    // opcode 1.
    virtual se_answer dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt);
    // [between stretches] dispatcher opcode 0, before any block: sample clock, then one pin
    // per slot from the declarations.
    virtual void open();
    // [between stretches] dispatcher opcode 1, before the entry destroys the module.
    virtual void close();
    // [any] never called: no opcode reaches it and its meaning is not known here, so it is
    // a spare slot kept in its place among the hooks.
    virtual void spareHook();
    // [between stretches] dispatcher opcode 2, before or after open.
    virtual void setSampleRate(float rate);
    // [between stretches] dispatcher opcode 3, before or after open.
    virtual void setBlockSize(int32_t frames);
    // [any] 44100.0 until the host sets it.
    virtual float sampleRate() const;
    // [any] 1024 until the host sets it.
    virtual int32_t blockSize() const;
    // [between stretches] after open, inside the process entry: one due event, with the
    // sample clock at its time stamp.
    virtual void handleEvent(LegacySeEvent* event);
    // [between stretches] dispatcher opcode 9, before or after open; the record's three
    // addresses are filled on true.
    virtual bool moduleProperties(LegacyModuleProperties* properties);
    // [between stretches] opcode 6, before or after open, and open itself: describes
    // declared pin number `index`; the record arrives zero-filled.
    virtual bool pinProperties(int32_t index, PinProperties* properties);
    // [between stretches] dispatcher opcodes 5 and 4: what they ask is not known here; each
    // is named for its opcode and answers false.
    virtual bool query5(void* address);
    virtual bool query4(void* address);
    // [between stretches] after open: dispatcher opcode 8, the clock follows the host again
    // and late events move up to it.
    virtual void resume();
    // [between stretches] after open, inside the process entry: event type 2.
    virtual void dataEvent(int32_t time_stamp, int32_t value, int16_t item);

    // [any] after open: the pin in slot index, or null when there is no such slot or no
    // declared pin filled it. A status event here carries a value and the filter counts a
    // streaming status as a streaming input, so a status for a pin that is not there is dropped.
    se::SEPin* pin(int32_t index) const
    {
        se::SEPin* p = m_pins.at(index);
        return p && p->declared() ? p : nullptr;
    }
    int32_t pinCount() const { return m_pins.count(); }  // [any] 0 before open
    // [any] The time of the next frame this module will produce.
    uint32_t SampleClock() const { return m_sampleClock; }
    // [processing]: the output will not change; the host may stop calling.
    void sleep() const { callHost(AudioHostSleep); }
    bool eventsPending() const { return !m_events.empty(); }  // [any]
    const EventQueue& events() const { return m_events; }     // [any]
    ProcessFunction processFunction() const { return m_process; }  // [any]

    LegacyModuleRecord* record() { return &m_record; }  // [any]
    // [any] The module a record refers to, or null.
    static SEModule_base* fromRecord(LegacyModuleRecord* record)
    {
        return record ? static_cast<SEModule_base*>(record->object) : nullptr;
    }

    // [processing] or [between stretches]: queues a call of `function(argument)` at `time`;
    // the framework owns the block.
    bool queueDeferredCall(uint32_t time, void(SE_CALL* function)(intptr_t), intptr_t argument);

protected:
    // [processing] or [between stretches]: stores the processing function; the framework
    // itself calls it, the host is not told.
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

}  // namespace se::legacy
