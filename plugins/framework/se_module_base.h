// Base of every audio module of the newer framework generation: the record the host
// talks to, pins built at open, the switchable processing function, event routing.
#pragma once

#include "framework/se_pin.h"

namespace se {

class SEModule_base : public HostLink {
public:
    // [any] before open: from makeModule type 1; the record is filled, there are no pins.
    SEModule_base(HostCallback callback, void* host_handle);
    // [between stretches] from dispatcher opcode 1, after close(): releases the pins.
    virtual ~SEModule_base();

    // [between stretches] after open: a status event updated the pin; re-read variables here.
    virtual void pinStatusChanged(SEPin* pin);
    // [between stretches] after open: one timed event from the event entry.
    virtual void handleEvent(const SeEvent* event);
    // [between stretches] every dispatcher call from the host.
    virtual se_answer dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer,
                               float opt);
    // [between stretches] dispatcher opcode 0, before any processing: builds the pin slots.
    virtual void open();
    // [between stretches] dispatcher opcode 1, before destruction.
    virtual void close();
    // [any] never called: no opcode reaches it and its meaning is not known here, so it is
    // a spare slot kept in its place among the hooks, as are the two spare queries.
    virtual void spareHook(int32_t first, int32_t second);
    // [between stretches] dispatcher opcode 2, before or after open.
    virtual void setSampleRate(float rate);
    // [between stretches] dispatcher opcode 3, before or after open.
    virtual void setBlockSize(int32_t frames);
    // [any] 44100.0 until the host sets it.
    virtual float sampleRate() const;
    // [any] 1024 until the host sets it.
    virtual int32_t blockSize() const;
    // [between stretches] opcode 6, before or after open, and open itself: describes
    // declared pin number `index`; the record arrives zero-filled.
    virtual bool pinProperties(int32_t index, PinProperties* properties);
    virtual bool spareQueryA(void* address);  // [any] never called, as spareHook
    virtual bool spareQueryB(void* address);  // [any] never called, as spareHook
    // [between stretches] after open: dispatcher opcode 8, the host calls again after a sleep.
    virtual void resume();
    // [between stretches] after open: dispatcher opcode 8 with a count above 0, after resume().
    virtual void resumeCounted(int32_t count);
    // [between stretches] after open: event type 2.
    virtual void dataEvent(int32_t time_stamp, int32_t value, int16_t item);
    // [between stretches] dispatcher opcode 12: a message for the audio module.
    virtual void editorMessage(int32_t identifier, int32_t byte_count, void* data);

    // [processing] or [between stretches]: installs a processing function; tells the host
    // only when something changed.
    void setProcessFunction(ProcessFn function, int32_t word1 = 0, int32_t word2 = 0,
                            int32_t word3 = 0);
    // [any] after open: the pin in slot index, or null when there is no such slot. A slot
    // no declared pin filled is a pin of its own index with no variable: a status event for
    // it still reaches pinStatusChanged, which re-reads only the variables the module declared.
    SEPin* pin(int32_t index) const { return m_pins.at(index); }
    int32_t pinCount() const { return m_pins.count(); }  // [any] 0 before open
    // [processing] or [between stretches]: the host's sample clock; during a processing call
    // the time of its first frame.
    int32_t sampleClock() const { return static_cast<int32_t>(callHost(AudioHostSampleClock)); }
    // [processing]: the output will not change; the host may stop calling.
    void sleep() const { callHost(AudioHostSleep); }
    // [processing] or [between stretches]: a message for this instance's editor, which the
    // host delivers as editor opcode 6.
    void sendToEditor(int32_t identifier, int32_t byte_count, const void* data) const
    {
        callHost(AudioHostMessageToEditor, byte_count, identifier, const_cast<void*>(data));
    }

    ModuleRecord* record() { return &m_record; }                            // [any]
    const ProcessBlock& processBlock() const { return m_processBlock; }     // [any]
    ProcessFn processFunction() const { return m_processBlock.function; }  // [any]

    // [any] The object a record or entry refers to.
    static SEModule_base* fromObject(void* object) { return static_cast<SEModule_base*>(object); }

private:
    void initPinFromDeclaration(int32_t slot, const PinProperties& properties);

    ModuleRecord m_record;
    float m_sampleRate = 44100.0f;
    int32_t m_blockSize = 1024;
    PinArray m_pins;
    ProcessBlock m_processBlock;
};

// [processing] Adapts a member routine of a concrete module to the process entry's form.
// A host that passes no object gets nothing done, as from the other entries.
template <class M, void (M::*Routine)(int32_t, int32_t)>
void SE_CALL processThunk(void* object, int32_t buffer_offset, int32_t frames)
{
    if (!object) return;
    (static_cast<M*>(SEModule_base::fromObject(object))->*Routine)(buffer_offset, frames);
}

}  // namespace se
