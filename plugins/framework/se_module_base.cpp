/*
 * Connects the host to one audio module through entry points stored in the module's record.
 * Dispatcher and event calls become virtual method calls, with exceptions stopped at the entry,
 * while processing goes through a function pointer that setProcessFunction can swap. open builds
 * the pin slots that status events look up, so events before it find no pin. AudioClose deletes
 * the object and its pins with it.
 */
#include "framework/se_module_base.h"

#include "framework/pin_rows.h"

#include <cstring>
#include <new>

namespace se {
namespace {

// Gives the record something callable until a module installs its own function.
void SE_CALL idleProcess(void*, int32_t, int32_t) {}

// Shared by every instance in the library and rewritten by each opcode 13.
ProcessBlockDescriptor g_processBlockDescriptor;

se_answer SE_CALL dispatcherEntry(ModuleRecord* record, int32_t opcode, int32_t index,
                                  int32_t value, void* pointer, float opt)
{
    if (!record || !record->object) return 0;
    try {
        return SEModule_base::fromObject(record->object)->dispatch(opcode, index, value, pointer, opt);
    } catch (...) {
        return 0;
    }
}

void SE_CALL eventEntry(void* object, SeEvent* event)
{
    if (!object || !event) return;
    try {
        SEModule_base::fromObject(object)->handleEvent(event);
    } catch (...) {
    }
}

}  // namespace

SEModule_base::SEModule_base(HostCallback callback, void* host_handle)
    : HostLink(callback, &m_record)
{
    std::memset(&m_record, 0, sizeof m_record);
    m_record.magic = ModuleRecordMagic;
    m_record.revision = 1;
    m_record.host_handle = host_handle;
    m_record.object = static_cast<SEModule_base*>(this);
    m_record.dispatcher = dispatcherEntry;
    m_record.process = idleProcess;
    m_record.event = eventEntry;
    // The function is held here and in the record; setProcessFunction changes both together.
    m_processBlock.function = idleProcess;
    m_processBlock.words[0] = m_processBlock.words[1] = m_processBlock.words[2] = 0;
}

SEModule_base::~SEModule_base() = default;

void SEModule_base::pinStatusChanged(SEPin*) {}

void SEModule_base::handleEvent(const SeEvent* event)
{
    switch (event->type) {
    case SeEventPinStatus: {
        // The pointer field carries the slot number itself, not an address: 3 means slot 3. A
        // number with no slot gives null and the event is dropped.
        SEPin* p = pin(static_cast<int32_t>(reinterpret_cast<intptr_t>(event->pointer)));
        if (!p) return;
        p->setStatus(event->value);
        pinStatusChanged(p);
        // A one-time change ends once the hook has seen it; otherwise status() would go on
        // reporting it.
        if (event->value == PinChangedOnce) p->setStatus(PinStatic);
        break;
    }
    case SeEventData:
        // Keeps the low 16 bits as a signed number, so 0x1FFFF gives -1.
        dataEvent(event->time_stamp, event->value, static_cast<int16_t>(event->second_value & 0xFFFF));
        break;
    case SeEventDeferred:
        if (event->pointer) reinterpret_cast<DeferredFn>(event->pointer)(m_record.object);
        break;
    default: break;
    }
}

se_answer SEModule_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer,
                                  float opt)
{
    switch (opcode) {
    case AudioOpen: open(); return 0;
    case AudioClose:
        close();
        delete this;
        return 1;
    case AudioSetSampleRate: setSampleRate(opt); return 0;
    case AudioSetBlockSize: setBlockSize(value); return 0;
    case AudioPinProperties:
        if (!pointer) return 0;
        return pinProperties(index, static_cast<PinProperties*>(pointer)) ? 1 : 0;
    case AudioResume:
        resume();
        if (index > 0) resumeCounted(index);
        return 0;
    case AudioEditorMessage: editorMessage(value, index, pointer); return 0;
    case AudioProcessBlockQuery:
        g_processBlockDescriptor.one = 1;
        g_processBlockDescriptor.block_size_bytes = 16;
        // The shared descriptor points at the block of the instance asked last, so it must be read
        // before another instance is asked.
        g_processBlockDescriptor.block = &m_processBlock;
        g_processBlockDescriptor.zero = 0;
        return reinterpret_cast<se_answer>(&g_processBlockDescriptor);
    default: return 0;
    }
}

void SEModule_base::initPinFromDeclaration(int32_t slot, const PinProperties& properties)
{
    if (SEPin* p = m_pins.at(slot)) p->init(this, slot, properties.variable, properties.data_type);
}

// slot counts pins filled here and declared counts declarations used, so editor-only ones take no
// slot. With a host count of 4 and declarations A, B (editor-only) and C, A takes slot 0 and C
// slot 1. If C has PinFlagRepeatLast, slots 2 and 3 get C's type; otherwise they stay empty.
void SEModule_base::open()
{
    const int32_t count = static_cast<int32_t>(callHost(AudioHostPinCount));
    if (!m_pins.allocate(count, this)) return;

    PinProperties properties;
    int32_t slot = 0;
    int32_t declared = 0;
    std::memset(&properties, 0, sizeof properties);
    if (pinProperties(0, &properties)) {
        while (slot < count) {
            if (!isEditorOnlyPin(properties.flags)) initPinFromDeclaration(slot++, properties);
            ++declared;
            // Cleared before each query, so a field one declaration leaves unset cannot keep the
            // previous one's value.
            std::memset(&properties, 0, sizeof properties);
            if (!pinProperties(declared, &properties)) break;
        }
    }

    // By now the record no longer holds the last declaration used, so that one is read again.
    std::memset(&properties, 0, sizeof properties);
    pinProperties(declared - 1, &properties);
    if (isEditorOnlyPin(properties.flags) || !(properties.flags & PinFlagRepeatLast) || slot >= count) return;
    for (; slot < count; ++slot) {
        if (SEPin* p = m_pins.at(slot)) p->init(this, slot, nullptr, properties.data_type);
    }
}

void SEModule_base::close() {}
void SEModule_base::spareHook(int32_t, int32_t) {}
void SEModule_base::setSampleRate(float rate) { m_sampleRate = rate; }
void SEModule_base::setBlockSize(int32_t frames) { m_blockSize = frames; }
float SEModule_base::sampleRate() const { return m_sampleRate; }
int32_t SEModule_base::blockSize() const { return m_blockSize; }
// A module that keeps this default declares nothing, and open leaves its slots empty.
bool SEModule_base::pinProperties(int32_t, PinProperties*) { return false; }
bool SEModule_base::spareQueryA(void*) { return false; }
bool SEModule_base::spareQueryB(void*) { return false; }
void SEModule_base::resume() {}
void SEModule_base::resumeCounted(int32_t) {}
void SEModule_base::dataEvent(int32_t, int32_t, int16_t) {}
void SEModule_base::editorMessage(int32_t, int32_t, void*) {}

void SEModule_base::setProcessFunction(ProcessFn function, int32_t word1, int32_t word2, int32_t word3)
{
    ProcessBlock& block = m_processBlock;
    // Words are not compared for a null function. For any other, one differing word is enough to
    // store and report a change.
    if (function == block.function &&
        (function == nullptr ||
         (block.words[0] == word1 && block.words[1] == word2 && block.words[2] == word3)))
        return;
    block.function = function;
    block.words[0] = word1;
    block.words[1] = word2;
    block.words[2] = word3;
    // Set before the request, so a host reading the record during that call finds the new
    // function.
    m_record.process = function;
    callHost(AudioHostProcessChanged);
}

}  // namespace se
