// Base of every audio module of the newer framework generation: the record the host
// talks to, pins built at open, the switchable processing function, event routing.
#pragma once

#include "se_pin.h"

namespace se {

class SEModule_base : public HostLink {
public:
    SEModule_base(HostCallback callback, void* host_handle);
    virtual ~SEModule_base();

    // Processing side, between stretches: after a status event updated the pin.
    virtual void pinStatusChanged(SEPin* pin);
    // Processing side, between stretches: one timed event from the event entry.
    virtual void handleEvent(const SeEvent* event);
    // Any dispatcher call from the host.
    virtual se_answer dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer,
                               float opt);
    // Dispatcher opcode 0: builds the pin slots from the declarations.
    virtual void open();
    // Dispatcher opcode 1, before destruction.
    virtual void close();
    virtual void hook2(int32_t first, int32_t second);  // never called by the framework
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(int32_t frames);
    virtual float sampleRate() const;
    virtual int32_t blockSize() const;
    // Describes declared pin number `index`; the record arrives zero-filled.
    virtual bool pinProperties(int32_t index, PinProperties* properties);
    virtual bool query1(void* address);  // never called by the framework
    virtual bool query2(void* address);  // never called by the framework
    // Dispatcher opcode 8.
    virtual void resume();
    virtual void resumeCounted(int32_t count);
    // Event type 2.
    virtual void dataEvent(int32_t time_stamp, int32_t value, int16_t item);
    // Dispatcher opcode 12.
    virtual void editorMessage(int32_t identifier, int32_t byte_count, void* data);

    // Installs a processing function; tells the host only when something changed.
    void setProcessFunction(ProcessFn function, int32_t word1 = 0, int32_t word2 = 0,
                            int32_t word3 = 0);
    // The pin in slot index, or null when there is no such slot. A slot no declared pin
    // filled is a pin of its own index with no variable: a status event for it still
    // reaches pinStatusChanged, which re-reads only the variables the module declared.
    SEPin* pin(int32_t index) const { return m_pins.at(index); }
    int32_t pinCount() const { return m_pins.count(); }
    // The host's sample clock; during a processing call the time of its first frame.
    int32_t sampleClock() const { return static_cast<int32_t>(callHost(AudioHostSampleClock)); }
    // Processing side: the output will not change; the host may stop calling.
    void sleep() const { callHost(AudioHostSleep); }
    // A message for this instance's editor, which the host delivers as editor opcode 6.
    void sendToEditor(int32_t identifier, int32_t byte_count, const void* data) const
    {
        callHost(AudioHostMessageToEditor, byte_count, identifier, const_cast<void*>(data));
    }

    ModuleRecord* record() { return &m_record; }
    const ProcessBlock& processBlock() const { return m_processBlock; }
    ProcessFn processFunction() const { return m_processBlock.function; }

    // The object a record or entry refers to.
    static SEModule_base* fromObject(void* object) { return static_cast<SEModule_base*>(object); }

private:
    void initPinFromDeclaration(int32_t slot, const PinProperties& properties);

    ModuleRecord m_record;
    float m_sampleRate = 44100.0f;
    int32_t m_blockSize = 1024;
    PinArray m_pins;
    ProcessBlock m_processBlock;
};

// Adapts a member routine of a concrete module to the process entry's form. A host that
// passes no object gets nothing done, as from the other entries.
template <class M, void (M::*Routine)(int32_t, int32_t)>
void SE_CALL processThunk(void* object, int32_t buffer_offset, int32_t frames)
{
    if (!object) return;
    (static_cast<M*>(SEModule_base::fromObject(object))->*Routine)(buffer_offset, frames);
}

}  // namespace se
