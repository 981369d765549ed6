/*
 * Drives a plug-in of the legacy interface through one record holding a dispatcher and a process
 * function. create adopts that record and reads its pins, and open hands over buffers, sample rate
 * and block size. From then on each produceBlock queues the due pin changes as events and makes at
 * most one process call. Pin values and texts live in the host's per-pin vectors, which queue
 * updates before the module hears of a change.
 */
#include "modhost/legacy_instance.h"

#include "modhost/process_watch.h"

namespace modhost {
namespace {

// A null pointer becomes an empty string, since building a std::string from null is undefined.
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

std::unique_ptr<LegacyInstance> LegacyInstance::create(const PluginLibrary& library, std::string* error)
{
    if (library.kind() != PluginKind::Legacy || !library.legacyMain()) {
        if (error) *error = library.path() + " does not use the legacy interface";
        return nullptr;
    }
    std::unique_ptr<LegacyInstance> instance(new LegacyInstance);
    // The legacy entry takes only the callback, so the context pointer is dropped; requests made
    // before the record is known are routed by adopt's construction scope.
    const bool made = instance->adopt(
        instance->m_record, [&](HostCallback callback, void*) { return library.legacyMain()(callback); },
        [](const LegacyModuleRecord& r) { return r.magic == LegacyRecordMagic && r.dispatcher && r.process; });
    if (!made) {
        if (error) *error = library.path() + ": main did not answer a legacy module record";
        return nullptr;
    }
    // No editor pins in this interface: every declared pin has a slot.
    instance->readPinList(se::host::Generation::Older);
    return instance;
}

LegacyInstance::~LegacyInstance()
{
    // Closing also unregisters the record, through dispatchRecord.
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
    auto* self = const_cast<LegacyInstance*>(this);
    // Zeroed first, so a text the module leaves unset reads as empty.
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
    m_sampleRate = rate;
    // Before open the rate is only stored; open passes it on.
    if (m_opened) dispatch(LegacySetSampleRate, 0, 0, nullptr, rate);
}

void LegacyInstance::open()
{
    if (m_opened || !m_record) return;
    // Buffers come before the opening calls, so the pin variables already point at them when the
    // module first runs.
    allocateBuffers(m_slotCount);
    m_clock = m_time;
    se::host::openModule(se::host::Generation::Older, m_sampleRate, m_blockSize,
                         [this](int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) {
                             return dispatch(opcode, index, value, pointer, opt);
                         });
    m_opened = true;
}

void LegacyInstance::queue(const Pending& change)
{
    const PinInfo& pin = m_pins[static_cast<size_t>(change.declared)];
    // A change without a value reports only its status, and the event below carries the value
    // stored earlier.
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
    const PinValue& value = m_values[static_cast<size_t>(change.declared)];
    SeEvent event = se::host::queuedPinStatusEvent(change.frame, change.status, pin.slot, pin.data_type,
                                                   {value.integer, value.real});
    ++m_stats.events;
    dispatch(LegacyQueueEvent, 0, 0, &event);
}

void LegacyInstance::process(int32_t buffer_offset, int32_t frames)
{
    if (!m_record || !m_record->process || frames <= 0) return;
    beforeProcessCall();
    ++m_stats.process_calls;
    watch::PluginCallScope scope(watch::CallKind::Process);
    m_record->process(m_record, buffer_offset, frames);
}

void LegacyInstance::produceBlock(int64_t t0, int32_t n, const std::vector<Pending>& due)
{
    m_clock = t0;
    // The next event for a sleeping module first wakes it, at the present time.
    if (!due.empty() && m_sleep.wakeForEvent()) dispatch(LegacyResume, 0);
    // Events keep their own frame and do not split the block: with t0 4096, n 1024 and a change at
    // 4100, the event is queued first, then one process call covers all 1024 frames.
    for (const Pending& change : due) queue(change);

    ++m_stats.stretches;
    if (m_sleep.asleep()) {
        holdOutputs(0, n);
        return;
    }
    process(0, n);
    // Kept for holdOutputs, which repeats the last values once the module sleeps.
    rememberOutputs(0, n);
    afterProcessCall();
}

void LegacyInstance::textWanted(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_pins.size()) return;
    const PinInfo& pin = m_pins[static_cast<size_t>(index)];
    // The module receives a pointer into m_variableText, not a copy; it holds until queue stores
    // another text for this pin.
    if (pin.data_type == PinText && pin.variable)
        *static_cast<const char**>(pin.variable) = m_variableText[static_cast<size_t>(index)].c_str();
}

}  // namespace modhost
