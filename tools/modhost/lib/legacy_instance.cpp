/*
 * Drives one module through the legacy interface: it loads the record, opens the module, feeds it
 * pin events and runs it block by block. Calls to the module go through its dispatcher, except for
 * audio, which uses the record's process function. The module calls back through onHostCall, often
 * in the middle of such a call, so stored values, texts, buffers and the clock must be up to date
 * before each call goes out.
 */
#include "modhost/legacy_instance.h"

#include <algorithm>
#include <cstring>

#include "modhost/process_watch.h"

namespace modhost {
namespace {

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

std::unique_ptr<LegacyInstance> LegacyInstance::create(const PluginLibrary& library, std::string* error)
{
    if (library.kind() != PluginKind::Legacy || !library.legacyMain()) {
        if (error) *error = library.path() + " does not use the legacy interface";
        return nullptr;
    }
    std::unique_ptr<LegacyInstance> instance(new LegacyInstance);
    // The last function is the test of the answer: a record lacking the magic number, a dispatcher
    // or a process function is refused.
    const bool made = instance->adopt(
        instance->m_record, [&](HostCallback callback, void*) { return library.legacyMain()(callback); },
        [](const LegacyModuleRecord& r) { return r.magic == LegacyRecordMagic && r.dispatcher && r.process; });
    if (!made) {
        if (error) *error = library.path() + ": main did not answer a legacy module record";
        return nullptr;
    }
    // No editor pins in this interface: every declared pin has a slot.
    instance->readPinList(LegacyPinProperties, true);
    return instance;
}

// A create that fails also ends here, possibly with no record to close.
LegacyInstance::~LegacyInstance()
{
    if (m_record) dispatch(LegacyClose);
    m_record = nullptr;
}

se_answer LegacyInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    return dispatchRecord(m_record, LegacyClose, opcode, index, value, pointer, opt);
}

std::vector<std::pair<std::string, std::string>> LegacyInstance::describe() const
{
    std::vector<std::pair<std::string, std::string>> facts;
    // Asking the module needs the non-const dispatch, though the host's own facts stay unchanged.
    auto* self = const_cast<LegacyInstance*>(this);
    // Zeroed, so a text the module leaves unset is null and textOf makes it empty.
    LegacyModuleProperties properties{};
    if (self->dispatch(LegacyGetModuleProperties, 0, 0, &properties)) {
        facts.emplace_back("name", textOf(properties.name));
        facts.emplace_back("identifier", textOf(properties.identifier));
        facts.emplace_back("about", "\n" + textOf(properties.about));
    }
    facts.emplace_back("version", std::to_string(self->dispatch(LegacyInterfaceVersion)));
    return facts;
}

void LegacyInstance::setSampleRate(float rate)
{
    // Before opening the rate is only kept, and open() sends it; afterwards it goes to the module
    // at once.
    m_sampleRate = rate;
    if (m_opened) dispatch(LegacySetSampleRate, 0, 0, nullptr, rate);
}

void LegacyInstance::open()
{
    if (m_opened || !m_record) return;
    // The module may ask for its pin buffers while it opens, so they have to exist by then.
    allocateBuffers(m_slotCount);
    // Rate and block size first: the module reads them when it opens.
    dispatch(LegacySetSampleRate, 0, 0, nullptr, m_sampleRate);
    dispatch(LegacySetBlockSize, 0, m_blockSize);
    // The module may also ask for the sample clock during LegacyOpen.
    m_clock = m_time;
    dispatch(LegacyOpen);
    m_opened = true;
}

// Packs the stored value into the event's one 32-bit field. A float of 1.0 travels as 0x3F800000,
// which is 1065353216, not as 1. Other types, such as Text, send 0.
int32_t LegacyInstance::eventValue(int declared) const
{
    const PinInfo& pin = m_pins[static_cast<size_t>(declared)];
    const PinValue& value = m_values[static_cast<size_t>(declared)];
    switch (pin.data_type) {
    case PinEnum:
    case PinBool:
    case PinInt: return value.integer;
    case PinFloat: {
        int32_t bits;  // the value travels as the float's bit pattern
        std::memcpy(&bits, &value.real, sizeof bits);
        return bits;
    }
    default: return 0;
    }
}

void LegacyInstance::queue(const Pending& change)
{
    const PinInfo& pin = m_pins[static_cast<size_t>(change.declared)];
    // A change without a value is one of status alone; its event repeats the value already stored.
    if (change.has_value) {
        m_values[static_cast<size_t>(change.declared)] = change.value;
        if (pin.data_type == PinText) {
            // The framework asks for the text (host opcode 2) when the event is handled.
            m_variableText[static_cast<size_t>(change.declared)] = change.value.text;
        } else if (pin.data_type == PinInt) {
            // The framework writes nothing for an Int pin; the host writes its variable.
            writePinVariable(pin, change.value);
        }
    }
    SeEvent event{};
    event.time_stamp = static_cast<int32_t>(change.frame);
    event.type = SeEventPinStatus;
    event.value = change.status;
    // Read from m_values, so the new value has to be stored before this.
    event.second_value = eventValue(change.declared);
    // The pin's slot number itself travels in the pointer field; it is no address and must not be
    // dereferenced.
    event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(pin.slot));
    ++m_stats.events;
    dispatch(LegacyQueueEvent, 0, 0, &event);
}

void LegacyInstance::process(int32_t buffer_offset, int32_t frames)
{
    if (!m_record || !m_record->process || frames <= 0) return;
    // Cleared right before the call, so afterwards the flag tells only of a sleep request made
    // during this one.
    m_sleepRequested = false;
    ++m_stats.process_calls;
    watch::PluginCallScope scope(watch::CallKind::Process);
    m_record->process(m_record, buffer_offset, frames);
}

// The order matters: set the clock, wake the module if events are due, queue them, then process.
// Events thus reach the module before the audio they belong to.
void LegacyInstance::produceBlock(int64_t t0, int32_t n, const std::vector<Pending>& due)
{
    m_clock = t0;
    if (!due.empty() && m_asleep) {
        // The next event for a sleeping module first wakes it, at the present time.
        m_asleep = false;
        dispatch(LegacyResume, 0);
    }
    for (const Pending& change : due) queue(change);

    ++m_stats.stretches;
    // Still asleep means nothing was due: the outputs are held and the module's process function
    // is not called.
    if (m_asleep) {
        holdOutputs(0, n);
        return;
    }
    process(0, n);
    rememberOutputs(0, n);
    honourSleepRequest();
}

se_answer LegacyInstance::onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float)
{
    switch (opcode) {
    case AudioHostSetPinStatus: return reportStatus(index, value, pointer);
    case AudioHostTextPinValue:
        // The module asks for a Text pin's value: its variable gets the stored text.
        if (index >= 0 && static_cast<size_t>(index) < m_pins.size()) {
            // The module gets a pointer into m_variableText, not a copy. It holds until that text
            // next changes, which queue() does just before it sends the event announcing the new
            // text.
            const PinInfo& pin = m_pins[static_cast<size_t>(index)];
            if (pin.data_type == PinText && pin.variable)
                *static_cast<const char**>(pin.variable) = m_variableText[static_cast<size_t>(index)].c_str();
        }
        return 0;
    // The answer carries the low 32 bits of the clock, so a count of 4294967301 is answered as 5.
    case AudioHostSampleClock: return static_cast<se_answer>(static_cast<int32_t>(m_clock));
    case AudioHostPinBuffer: {
        float* slot_buffer = buffer(index);
        return reinterpret_cast<se_answer>(slot_buffer);
    }
    case AudioHostSleep:
        // Only noted here, as the module is still inside its own call; produceBlock acts on it
        // after processing.
        m_sleepRequested = true;
        ++m_stats.sleep_requests;
        return 0;
    case AudioHostPinCount: return m_slotCount;
    default: return 0;
    }
}

}  // namespace modhost
