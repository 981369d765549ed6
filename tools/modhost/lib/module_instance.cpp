/*
 * Drives a module of the newer interface through the record that create obtains from the library.
 * Once open has set up the buffers and run the opening calls, produceBlock does the work: it cuts
 * each block at the frames of the due changes, alternating processStretch for the samples with
 * deliver for the changes. An editor's change is only queued here and reaches the module's
 * variable in deliver. The module's own requests come back through messageToEditor and
 * processChanged.
 */
#include "modhost/module_instance.h"

#include <cstring>

#include "modhost/process_watch.h"

namespace modhost {
bool readModuleProperties(const PluginLibrary& library, ModuleProperties& properties)
{
    // Fields the library leaves unset then read as zero or null.
    std::memset(&properties, 0, sizeof properties);
    return library.getModuleProperties() && library.getModuleProperties()(0, &properties) != 0;
}

std::unique_ptr<ModuleInstance> ModuleInstance::create(const PluginLibrary& library, std::string* error)
{
    if (library.kind() != PluginKind::Module) {
        if (error) *error = library.path() + " uses the legacy interface";
        return nullptr;
    }
    std::unique_ptr<ModuleInstance> instance(new ModuleInstance);
    const bool made = instance->adopt(
        instance->m_record,
        [&](HostCallback callback, void* handle) { return library.makeModule()(0, MakeAudioModule, callback, handle); },
        [](const ModuleRecord& r) { return r.magic == ModuleRecordMagic && r.dispatcher && r.object; });
    if (!made) {
        if (error) *error = library.path() + ": makeModule did not answer an audio module record";
        return nullptr;
    }
    instance->readPinList(se::host::Generation::Newer);
    return instance;
}

ModuleInstance::~ModuleInstance()
{
    // Closing belongs in this destructor: once the base destructor runs, the virtual dispatch no
    // longer reaches this class. The pointer is cleared afterwards because dispatch passes it on.
    if (m_record) dispatch(AudioClose);
    m_record = nullptr;
}

se_answer ModuleInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    return dispatchRecord(m_record, AudioClose, opcode, index, value, pointer, opt);
}

void ModuleInstance::setSampleRate(float rate) { m_sampleRate = rate; }

void ModuleInstance::open()
{
    if (m_opened || !m_record) return;
    allocateBuffers(m_slotCount);
    // A cached copy: a module that later puts another function in its record is heard only once
    // processChanged reads it again.
    m_process = m_record->process;
    se::host::openModule(se::host::Generation::Newer, m_sampleRate, m_blockSize,
                         [this](int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) {
                             return dispatch(opcode, index, value, pointer, opt);
                         });
    m_opened = true;
}

void ModuleInstance::writeVariable(int declared)
{
    const PinInfo& pin = m_pins[static_cast<size_t>(declared)];
    PinValue& value = m_values[static_cast<size_t>(declared)];
    // The text gets a second copy because storePinValue may replace m_values at any time while the
    // module still holds the address it was given. Assigning the copy can move its characters, so
    // the address is written again each time.
    if (pin.data_type == PinText) {
        // The module keeps the address until the next change; the host keeps the text.
        m_variableText[static_cast<size_t>(declared)] = value.text;
        if (pin.variable) *static_cast<const char**>(pin.variable) = m_variableText[static_cast<size_t>(declared)].c_str();
        return;
    }
    writePinVariable(pin, value);
}

void ModuleInstance::storePinValue(int declared, const PinValue& value)
{
    if (!validPin(declared)) return;
    m_values[static_cast<size_t>(declared)] = value;
    m_pending.push_back({m_time, declared, true, value, PinChangedOnce});
}

void ModuleInstance::setEditorSink(MessageSink sink)
{
    m_editorSink = std::move(sink);
    if (m_editorSink) {
        for (const EditorMessage& message : m_messages) m_editorSink(message);
    }
}

// The variable is written before the event goes out, so the module's handler already finds the new
// value. Without has_value only the status is reported. The declared number is not checked here
// and must be valid.
void ModuleInstance::deliver(const Pending& change)
{
    const PinInfo& pin = m_pins[static_cast<size_t>(change.declared)];
    if (change.has_value) {
        m_values[static_cast<size_t>(change.declared)] = change.value;
        writeVariable(change.declared);
    }
    if (pin.slot < 0) return;  // the module holds no slot for an editor pin
    if (m_sleep.wakeForEvent()) dispatch(AudioResume, 0);
    SeEvent event = se::host::pinStatusEvent(change.frame, change.status, pin.slot);
    m_clock = change.frame;
    ++m_stats.events;
    if (m_record && m_record->event) {
        watch::PluginCallScope scope(watch::CallKind::Event);
        m_record->event(m_record->object, &event);
    }
}

void ModuleInstance::processStretch(int32_t offset, int32_t frames)
{
    if (frames <= 0) return;
    ++m_stats.stretches;
    if (m_sleep.asleep()) {
        holdOutputs(offset, frames);
        return;
    }
    // Offsets count from the block's first frame, so m_time must equal produceBlock's t0 while the
    // block runs.
    m_clock = m_time + offset;
    beforeProcessCall();
    ++m_stats.process_calls;
    if (m_process) {
        watch::PluginCallScope scope(watch::CallKind::Process);
        m_process(m_record->object, offset, frames);
    }
    rememberOutputs(offset, frames);
    afterProcessCall();
}

// Expects the changes in frame order. With t0 = 1000, n = 96 and changes at 1000, 1032 and 1032,
// it delivers the first, processes (0, 32), delivers the other two and processes (32, 64).
void ModuleInstance::produceBlock(int64_t t0, int32_t n, const std::vector<Pending>& due)
{
    int64_t position = t0;
    for (const Pending& change : due) {
        if (change.frame > position) {
            processStretch(static_cast<int32_t>(position - t0), static_cast<int32_t>(change.frame - position));
            position = change.frame;
        }
        deliver(change);
    }
    processStretch(static_cast<int32_t>(position - t0), static_cast<int32_t>(t0 + n - position));
}

void ModuleInstance::messageToEditor(int32_t identifier, const void* data, int32_t bytes)
{
    EditorMessage message{identifier, {}};
    // A message longer than any editor reads arrives empty.
    if (data && bytes <= 1 << 20) {
        const auto* first = static_cast<const uint8_t*>(data);
        message.data.assign(first, first + bytes);
    }
    m_messages.push_back(message);
    if (m_editorSink) m_editorSink(message);
}

// Called from inside a process call, this leaves the running call alone; the next stretch uses the
// new function.
void ModuleInstance::processChanged()
{
    ++m_stats.process_changes;
    if (m_record) m_process = m_record->process;
}

}  // namespace modhost
