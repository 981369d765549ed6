/*
 * Turns the host's two C entry points into virtual calls on one module and runs its audio between
 * events. The record's dispatcher finds the module through the record's object field; opcodes
 * configure it, open its pins, add events to its queue and finally delete it. The process entry
 * walks that queue, alternating stretches of the current processing function with handled events.
 * Both paths share the sample clock, taken from the host on open and resume and advanced by each
 * block; queued events are ordered by their distance from it.
 */
#include "framework/legacy/legacy_module_base.h"

#include <cstdlib>
#include <cstring>

namespace se::legacy {
namespace {

// No exception may reach the host; a module that throws simply answers 0.
se_answer SE_CALL dispatcherEntry(LegacyModuleRecord* record, int32_t opcode, int32_t index, int32_t value,
                                  void* pointer, float opt)
{
    SEModule_base* module = SEModule_base::fromRecord(record);
    if (!module) return 0;
    try {
        const se_answer answer = module->dispatch(opcode, index, value, pointer, opt);
        // Deletion waits until dispatch has returned, so close still runs on a whole object. The
        // record is a member of the module, so the host's pointer to it is dead once this answers
        // 1.
        if (opcode == LegacyClose) {
            delete module;
            return 1;
        }
        return answer;
    } catch (...) {
        return 0;
    }
}

void SE_CALL processEntry(LegacyModuleRecord* record, int32_t buffer_offset, int32_t frames)
{
    SEModule_base* module = SEModule_base::fromRecord(record);
    if (!module) return;
    try {
        module->processWithEvents(buffer_offset, frames);
    } catch (...) {
    }
}

}  // namespace

SEModule_base::SEModule_base(HostCallback callback) : HostLink(callback, &m_record)
{
    std::memset(&m_record, 0, sizeof m_record);
    m_record.magic = LegacyRecordMagic;
    m_record.dispatcher = dispatcherEntry;
    // The field is a void pointer that fromRecord casts back to SEModule_base, so exactly that
    // base address must be stored, not a derived one.
    m_record.object = static_cast<SEModule_base*>(this);
    m_record.revision = 1;
    m_record.process = processEntry;
}

SEModule_base::~SEModule_base() = default;  // the queue frees what is still queued

void SEModule_base::pinStatusChanged(se::SEPin*) {}

// With the clock at 1000, 64 frames and an event at 1016, 16 frames run at the given offset, the
// event is handled with the clock at 1016, then 48 frames run at offset + 16 and the clock ends at
// 1064. An event at 1064 stays queued for the next block.
void SEModule_base::processWithEvents(int32_t buffer_offset, int32_t frames)
{
    // A host that asks for no frames gets nothing done.
    if (frames <= 0) return;
    uint32_t clock = m_sampleClock;
    uint32_t remaining = static_cast<uint32_t>(frames);
    const uint32_t end = clock + remaining;

    while (LegacySeEvent* event = m_events.head()) {
        // Due within this block when its distance from the clock is below the frames
        // left, across the wrap of the 32-bit clock too. The queue never holds an event
        // before the clock; should one appear, it is due now.
        const int32_t ahead = EventQueue::distance(clock, static_cast<uint32_t>(event->time_stamp));
        const uint32_t run = ahead <= 0 ? 0 : static_cast<uint32_t>(ahead) < remaining ? static_cast<uint32_t>(ahead) : remaining;
        if (run > 0) {
            runStretch(buffer_offset, static_cast<int32_t>(run));
            clock += run;
            // Stored before the event is handled, because handlers read this clock and
            // queueDeferredCall places new events by it.
            m_sampleClock = clock;
            remaining -= run;
            if (remaining == 0) return;  // the head waits for a later block
            buffer_offset += static_cast<int32_t>(run);
        }
        // Unlinked before handling, since a handler may queue events itself. One due at the
        // current clock becomes the head and is handled before another frame runs.
        m_events.pop();
        handleEvent(event);
        EventQueue::release(event);
    }
    // At least one frame is left here: the loop returns as soon as the remainder reaches 0.
    runStretch(buffer_offset, static_cast<int32_t>(remaining));
    m_sampleClock = end;
}

se_answer SEModule_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    switch (opcode) {
    case LegacyOpen: open(); return 0;
    case LegacyClose: close(); return 0;
    case LegacySetSampleRate: setSampleRate(opt); return 0;
    case LegacySetBlockSize: setBlockSize(value); return 0;
    case LegacyQuery4: return query4(pointer) ? 1 : 0;
    case LegacyQuery5: return query5(pointer) ? 1 : 0;
    case LegacyPinProperties:
        if (!pointer) return 0;
        return pinProperties(index, static_cast<PinProperties*>(pointer)) ? 1 : 0;
    case LegacyQueueEvent:
        // The queue copies the event, so the host's own need not outlive the call. The answer is 0
        // even when the copy could not be allocated.
        if (pointer) m_events.insert(*static_cast<const SeEvent*>(pointer), m_sampleClock);
        return 0;
    case LegacyResume: resume(); return 0;
    case LegacyGetModuleProperties:
        if (!pointer) return 0;
        return moduleProperties(static_cast<LegacyModuleProperties*>(pointer)) ? 1 : 0;
    case LegacyQueueEmpty: return m_events.empty() ? 1 : 0;
    case LegacyInterfaceVersion: return LegacyInterfaceVersionAnswer;
    default: return 0;
    }
}

void SEModule_base::open()
{
    m_sampleClock = static_cast<uint32_t>(callHost(AudioHostSampleClock));
    const int32_t count = static_cast<int32_t>(callHost(AudioHostPinCount));
    if (!m_pins.allocate(count, this)) return;

    // Every declared pin takes the slot of its own number.
    PinProperties properties;
    int32_t declared = 0;
    for (; declared < count; ++declared) {
        std::memset(&properties, 0, sizeof properties);
        // The first refusal ends the declarations, so declared pins are numbered from 0 without
        // gaps.
        if (!pinProperties(declared, &properties)) break;
        m_pins.at(declared)->init(this, declared, properties.variable, properties.data_type, false);
    }
    if (declared == 0) return;
    // The loop may have ended on a refused, zeroed description, so the last declared pin is asked
    // for again. If it repeats, with 3 declared pins and 8 slots, slots 3 to 7 take the data type
    // of pin 2 and no variable.
    std::memset(&properties, 0, sizeof properties);
    pinProperties(declared - 1, &properties);
    if (!(properties.flags & PinFlagRepeatLast)) return;
    for (int32_t slot = declared; slot < count; ++slot)
        m_pins.at(slot)->init(this, slot, nullptr, properties.data_type, false);
}

void SEModule_base::close() {}
void SEModule_base::spareHook() {}
void SEModule_base::setSampleRate(float rate) { m_sampleRate = rate; }
void SEModule_base::setBlockSize(int32_t frames) { m_blockSize = frames; }
float SEModule_base::sampleRate() const { return m_sampleRate; }
int32_t SEModule_base::blockSize() const { return m_blockSize; }

void SEModule_base::handleEvent(LegacySeEvent* event)
{
    switch (event->type) {
    case SeEventPinStatus: {
        se::SEPin* p = pin(static_cast<int32_t>(reinterpret_cast<intptr_t>(event->pointer)));
        if (!p) return;  // no such slot, or not open yet
        p->setStatus(event->value);
        void* variable = p->variable();
        switch (p->dataType()) {
        case PinEnum:
            // Only the low 16 bits count, read as signed: 0x0001FFFF stores -1.
            if (variable) *static_cast<int16_t*>(variable) = static_cast<int16_t>(event->second_value & 0xFFFF);
            break;
        case PinBool:
            if (variable) *static_cast<uint8_t*>(variable) = event->second_value != 0 ? 1 : 0;
            break;
        case PinFloat:
            // The event's integer field carries the float's bit pattern, so it is copied, not
            // converted: 0x3F800000 becomes 1.0.
            if (variable) std::memcpy(variable, &event->second_value, sizeof(float));
            break;
        case PinText: callHost(AudioHostTextPinValue, p->index(), event->second_value); break;
        default: break;
        }
        pinStatusChanged(p);
        // Reset only after the hook, which can thus still see the one-time change on the pin.
        if (event->value == PinChangedOnce) p->setStatus(PinStatic);
        break;
    }
    case SeEventData:
        dataEvent(event->time_stamp, event->value, static_cast<int16_t>(event->second_value & 0xFFFF));
        break;
    case SeEventLegacyDeferred: {
        auto* block = static_cast<LegacyDeferredBlock*>(event->pointer);
        if (block && block->function) block->function(block->argument);
        std::free(block);
        event->pointer = nullptr;
        break;
    }
    default: break;
    }
}

bool SEModule_base::moduleProperties(LegacyModuleProperties*) { return false; }
// With this default, open initialises no slot.
bool SEModule_base::pinProperties(int32_t, PinProperties*) { return false; }
bool SEModule_base::query5(void*) { return false; }
bool SEModule_base::query4(void*) { return false; }

void SEModule_base::resume()
{
    m_sampleClock = static_cast<uint32_t>(callHost(AudioHostSampleClock));
    // The host's clock may have moved past queued events; insert relies on none lying before the
    // clock.
    m_events.restampBefore(m_sampleClock);
}

void SEModule_base::dataEvent(int32_t, int32_t, int16_t) {}

bool SEModule_base::queueDeferredCall(uint32_t time, void(SE_CALL* function)(intptr_t), intptr_t argument)
{
    auto* block = static_cast<LegacyDeferredBlock*>(std::malloc(sizeof(LegacyDeferredBlock)));
    if (!block) return false;
    block->argument = argument;
    block->function = function;
    SeEvent event{};
    event.time_stamp = static_cast<int32_t>(time);
    event.type = SeEventLegacyDeferred;
    event.pointer = block;
    if (m_events.insert(event, m_sampleClock)) return true;
    // The queue did not take the event, so the block is still owned here. Once queued, it is freed
    // by handleEvent after the call, or by the queue's clear.
    std::free(block);
    return false;
}

}  // namespace se::legacy
