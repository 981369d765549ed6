/*
 * Drives one module so that pin changes land on their exact frame. A run is cut into blocks, and
 * each block into stretches at the frames where changes fall due; the module is told of a change
 * before it processes that frame. Queued changes and the edges of sources take the same path to
 * the module. The module calls back into the host during these calls, and its requests alter the
 * sleep flag and process pointer that the stretches use. Rate and block size must be set before
 * opening, which the first run does if nobody has.
 */
#include "modhost/module_instance.h"

#include <algorithm>
#include <cstring>

namespace modhost {
namespace {

bool editorOnly(int32_t flags) { return (flags & PinFlagEditorPin) && !(flags & PinFlagAlsoAudio); }

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

bool readModuleProperties(const PluginLibrary& library, ModuleProperties& properties)
{
    // Cleared first, so that fields the library leaves alone read as zero or null.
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
    void* answer = nullptr;
    {
        ConstructionScope scope(instance.get());
        answer = library.makeModule()(0, 1, HostObject::callback(), instance.get());
    }
    auto* record = static_cast<ModuleRecord*>(answer);
    // On failure m_record is still null, so destroying the instance sends no AudioClose to an
    // object that was never accepted.
    if (!record || record->magic != ModuleRecordMagic || !record->dispatcher || !record->object) {
        if (error) *error = library.path() + ": makeModule did not answer an audio module record";
        return nullptr;
    }
    instance->m_record = record;
    instance->registerRecord(record);

    // The pin list, declared pin numbers 0, 1, ... until the first that answers 0.
    for (int32_t n = 0; n < 4096; ++n) {
        PinProperties properties;
        // A field the module does not fill in must read as zero or null, because the null tests
        // below depend on it.
        std::memset(&properties, 0, sizeof properties);
        if (!instance->dispatch(AudioPinProperties, n, 0, &properties)) break;
        PinInfo pin;
        pin.declared = n;
        pin.direction = properties.direction;
        pin.data_type = properties.data_type;
        pin.flags = properties.flags;
        pin.name = textOf(properties.name);
        pin.has_default = properties.default_value != nullptr;
        pin.default_value = textOf(properties.default_value);
        pin.list = textOf(properties.list);
        pin.variable = properties.variable;
        // Slots number only the pins the audio module holds, without gaps. If declared pin 1 of
        // three is editor-only, pins 0 and 2 get slots 0 and 1, and m_slotPin becomes {0, 2}.
        if (!editorOnly(pin.flags)) pin.slot = instance->m_slotCount++;
        instance->m_pins.push_back(std::move(pin));
    }
    const size_t count = instance->m_pins.size();
    instance->m_values.resize(count);
    instance->m_variableText.resize(count);
    instance->m_sources.resize(count);
    instance->m_outputs.resize(count);
    for (const PinInfo& pin : instance->m_pins) {
        instance->m_values[static_cast<size_t>(pin.declared)] = defaultPinValue(pin);
        if (pin.slot >= 0) instance->m_slotPin.push_back(pin.declared);
    }
    return instance;
}

ModuleInstance::~ModuleInstance()
{
    if (m_record) dispatch(AudioClose);
    m_record = nullptr;
}

se_answer ModuleInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    if (!m_record || !m_record->dispatcher) return 0;
    const se_answer answer = m_record->dispatcher(m_record, opcode, index, value, pointer, opt);
    // The record is unregistered only after the dispatcher returns, so requests the module makes
    // while closing still reach this object. Later dispatches answer 0.
    if (opcode == AudioClose) {
        unregisterRecord();
        m_record = nullptr;
    }
    return answer;
}

void ModuleInstance::setSampleRate(float rate) { m_sampleRate = rate; }

void ModuleInstance::setBlockSize(int32_t frames)
{
    // Buffers are handed out at open; the size stays fixed from then on.
    if (!m_opened && frames > 0) m_blockSize = frames;
}

void ModuleInstance::open()
{
    if (m_opened || !m_record) return;
    // The module keeps raw addresses into these buffers, so they must not be resized or reassigned
    // after this point.
    m_buffers.assign(static_cast<size_t>(m_slotCount), {});
    m_lastOutput.assign(static_cast<size_t>(m_slotCount), 0.0f);
    for (int32_t slot = 0; slot < m_slotCount; ++slot) {
        const PinInfo& pin = m_pins[static_cast<size_t>(m_slotPin[static_cast<size_t>(slot)])];
        if (pin.data_type == PinAudio) m_buffers[static_cast<size_t>(slot)].assign(static_cast<size_t>(m_blockSize), 0.0f);
    }
    // The module's own variables hold the buffer addresses.
    for (const PinInfo& pin : m_pins) {
        if (pin.slot >= 0 && pin.data_type == PinAudio && pin.variable)
            *static_cast<float**>(pin.variable) = m_buffers[static_cast<size_t>(pin.slot)].data();
    }
    // Read before the calls below; if the module swaps its process function during them,
    // HostProcessChanged refreshes the pointer.
    m_process = m_record->process;
    // Rate and block size go first, so that what the module tells its editor at open
    // (the "open" message) is the rate it will run at.
    dispatch(AudioSetSampleRate, 0, 0, nullptr, m_sampleRate);
    dispatch(AudioSetBlockSize, 0, m_blockSize);
    dispatch(AudioOpen);
    m_opened = true;
}

void ModuleInstance::writeVariable(int declared)
{
    const PinInfo& pin = m_pins[static_cast<size_t>(declared)];
    PinValue& value = m_values[static_cast<size_t>(declared)];
    // The text is held apart from m_values because storePinValue overwrites that entry at once. A
    // variable pointing there could see its text change or its address die before the change is
    // delivered.
    if (pin.data_type == PinText) {
        // The module keeps the address until the next change; the host keeps the text.
        m_variableText[static_cast<size_t>(declared)] = value.text;
        if (pin.variable) *static_cast<const char**>(pin.variable) = m_variableText[static_cast<size_t>(declared)].c_str();
        return;
    }
    writePinVariable(pin, value);
}

// The value only takes its place in the queue: pinValue answers the old one until run delivers the
// change.
void ModuleInstance::setPinValue(int declared, const PinValue& value) { schedulePinValue(m_time, declared, value); }

void ModuleInstance::schedulePinValue(int64_t frame, int declared, const PinValue& value)
{
    if (declared < 0 || static_cast<size_t>(declared) >= m_pins.size()) return;
    // A frame already past is moved up to the present: with m_time at 1000, a change for frame 400
    // falls due at 1000. The queue is not sorted here; run does that for each block.
    m_pending.push_back({std::max(frame, m_time), declared, true, value, PinChangedOnce});
}

void ModuleInstance::storePinValue(int declared, const PinValue& value)
{
    if (declared < 0 || static_cast<size_t>(declared) >= m_pins.size()) return;
    m_values[static_cast<size_t>(declared)] = value;
    // The value travels with the change although it is already stored, since a change queued
    // earlier may overwrite m_values before this one is delivered.
    m_pending.push_back({m_time, declared, true, value, PinChangedOnce});
}

void ModuleInstance::setSource(int declared, std::unique_ptr<Source> source)
{
    if (declared < 0 || static_cast<size_t>(declared) >= m_pins.size()) return;
    m_sources[static_cast<size_t>(declared)] = std::move(source);
    // Before the first run nothing needs queuing, because run reports the status of every slot
    // input itself.
    if (m_started) {
        const bool streaming = m_sources[static_cast<size_t>(declared)]->streaming();
        m_pending.push_back({m_time, declared, false, {}, streaming ? PinStreaming : PinChangedOnce});
    }
}

void ModuleInstance::setEditorSink(MessageSink sink)
{
    m_editorSink = std::move(sink);
    if (m_editorSink) {
        // Messages sent before a sink existed, such as those from open, are replayed in order.
        // They stay in m_messages, so a sink set later gets them again.
        for (const EditorMessage& message : m_messages) m_editorSink(message);
    }
}

const std::vector<float>& ModuleInstance::output(int declared) const
{
    // Gives the returned reference something lasting to refer to when the pin number is out of
    // range.
    static const std::vector<float> none;
    if (declared < 0 || static_cast<size_t>(declared) >= m_outputs.size()) return none;
    return m_outputs[static_cast<size_t>(declared)];
}

void ModuleInstance::clearOutputs()
{
    for (auto& samples : m_outputs) samples.clear();
}

void ModuleInstance::deliver(const Pending& change)
{
    const PinInfo& pin = m_pins[static_cast<size_t>(change.declared)];
    if (change.has_value) {
        // The variable is written before the event goes out, so that the module's handler finds
        // the new value in it. This also happens for editor pins, which get no event.
        m_values[static_cast<size_t>(change.declared)] = change.value;
        writeVariable(change.declared);
    }
    if (pin.slot < 0) return;  // the module holds no slot for an editor pin
    if (m_asleep) {
        // The next event for a sleeping module first wakes it.
        m_asleep = false;
        dispatch(AudioResume, 0);
    }
    SeEvent event{};
    event.time_stamp = static_cast<int32_t>(change.frame);
    event.type = SeEventPinStatus;
    event.value = change.status;
    // The pointer field carries the slot number itself, not an address; it is the slot and not the
    // declared pin number.
    event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(pin.slot));
    // Set ahead of the event, so that a module asking for the clock in its handler gets the frame
    // of the change.
    m_clock = change.frame;
    ++m_stats.events;
    if (m_record && m_record->event) m_record->event(m_record->object, &event);
}

void ModuleInstance::processStretch(int32_t offset, int32_t frames)
{
    if (frames <= 0) return;
    ++m_stats.stretches;
    if (m_asleep) {
        // Outputs hold their last value while the module sleeps.
        for (int32_t slot = 0; slot < m_slotCount; ++slot) {
            const PinInfo& pin = m_pins[static_cast<size_t>(m_slotPin[static_cast<size_t>(slot)])];
            if (pin.data_type != PinAudio || pin.direction != PinOutput) continue;
            auto& buffer = m_buffers[static_cast<size_t>(slot)];
            std::fill(buffer.begin() + offset, buffer.begin() + offset + frames, m_lastOutput[static_cast<size_t>(slot)]);
        }
        m_stats.frames_asleep += frames;
        return;
    }
    m_clock = m_time + offset;
    // Only a request made during the process call below counts; one left from an earlier event is
    // dropped here.
    m_sleepRequested = false;
    ++m_stats.process_calls;
    if (m_process) m_process(m_record->object, offset, frames);
    for (int32_t slot = 0; slot < m_slotCount; ++slot) {
        const PinInfo& pin = m_pins[static_cast<size_t>(m_slotPin[static_cast<size_t>(slot)])];
        // The last sample of the stretch is kept for sleep: offset 64 with 36 frames reads index
        // 99.
        if (pin.data_type == PinAudio && pin.direction == PinOutput)
            m_lastOutput[static_cast<size_t>(slot)] = m_buffers[static_cast<size_t>(slot)][static_cast<size_t>(offset + frames - 1)];
    }
    // Sleep begins with the next stretch; the samples just produced stand.
    if (m_sleepRequested) m_asleep = true;
}

void ModuleInstance::run(int64_t frames)
{
    if (!m_opened) open();
    if (!m_record) return;
    if (!m_started) {
        // At the start every slot pin reports its value once, as when a patch loads.
        m_started = true;
        std::vector<Pending> initial;
        for (const PinInfo& pin : m_pins) {
            if (pin.slot < 0) continue;
            int32_t status = PinChangedOnce;
            if (pin.data_type == PinAudio && pin.direction == PinInput) {
                auto& source = m_sources[static_cast<size_t>(pin.declared)];
                // An input nobody feeds gets a constant signal at the pin's own value, so its
                // buffer is filled like that of any other input.
                if (!source) source = makeConstant(m_values[static_cast<size_t>(pin.declared)].real);
                status = source->streaming() ? PinStreaming : PinChangedOnce;
            }
            if (pin.direction == PinOutput) continue;
            // Audio pins report a status without a value, since their signal arrives in the
            // buffer.
            initial.push_back({m_time, pin.declared, pin.data_type != PinAudio,
                               m_values[static_cast<size_t>(pin.declared)], status});
        }
        // Placed ahead of changes queued before the first run. The stable sort keeps that order
        // within a frame, so a value set by the caller is delivered after the default and wins.
        m_pending.insert(m_pending.begin(), initial.begin(), initial.end());
    }

    while (frames > 0) {
        // With a block size of 1024, a run of 3000 frames becomes blocks of 1024, 1024 and 952.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, m_blockSize));
        const int64_t t0 = m_time, t1 = t0 + n;

        std::vector<Pending> due;
        for (size_t i = 0; i < m_pending.size();) {
            // Changes at t1 or later stay queued. One queued while this block is running waits
            // too, and is delivered ahead of the next block's first frame.
            if (m_pending[i].frame < t1) {
                due.push_back(std::move(m_pending[i]));
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        for (const PinInfo& pin : m_pins) {
            const auto& source = m_sources[static_cast<size_t>(pin.declared)];
            if (pin.slot < 0 || !source) continue;
            auto& buffer = m_buffers[static_cast<size_t>(pin.slot)];
            // The whole block of input is ready before the first stretch; the stretches then read
            // it at their offsets.
            source->fill(t0, buffer.data(), n);
            std::vector<int64_t> edges;
            source->edgesIn(t0 - 1, t1, edges);
            for (int64_t edge : edges) {
                // Frame 0 needs no edge event, as the starting report already covers every slot
                // input there.
                if (edge > 0) due.push_back({edge, pin.declared, false, {}, PinChangedOnce});
            }
        }
        // Must be stable: of two settings of one pin at the same frame, the later one has to be
        // delivered last.
        std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.frame < b.frame; });

        int64_t position = t0;
        for (const Pending& change : due) {
            // For a block of 1024 at t0 = 1000 with changes at 1100, 1100 and 1500, the stretches
            // are (offset 0, 100 frames), (100, 400) and (500, 524). Both changes at 1100 go out
            // together, with no empty stretch between them.
            if (change.frame > position) {
                processStretch(static_cast<int32_t>(position - t0), static_cast<int32_t>(change.frame - position));
                position = change.frame;
            }
            deliver(change);
        }
        processStretch(static_cast<int32_t>(position - t0), static_cast<int32_t>(t1 - position));

        for (const PinInfo& pin : m_pins) {
            if (pin.slot < 0 || pin.data_type != PinAudio || pin.direction != PinOutput) continue;
            const auto& buffer = m_buffers[static_cast<size_t>(pin.slot)];
            auto& collected = m_outputs[static_cast<size_t>(pin.declared)];
            collected.insert(collected.end(), buffer.begin(), buffer.begin() + n);
        }
        // Moved only once the block is complete, because processStretch adds its offset to m_time
        // to get the clock.
        m_time = t1;
        m_clock = t1;
        m_stats.frames += n;
        frames -= n;
    }
}

se_answer ModuleInstance::onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float)
{
    switch (opcode) {
    case HostSetPinStatus:
        // Here too the pointer argument carries a plain number, which is stored as such.
        m_statusReports.push_back({index, value, static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer))});
        return 0;
    case HostSampleClock: return static_cast<se_answer>(static_cast<int32_t>(m_clock));
    case HostPinBuffer:
        // Answers 0 for a slot out of range and for any request before open has made the buffers.
        if (index < 0 || index >= m_slotCount || m_buffers.empty()) return 0;
        return reinterpret_cast<se_answer>(m_buffers[static_cast<size_t>(index)].data());
    case HostSleep:
        m_sleepRequested = true;
        ++m_stats.sleep_requests;
        return 0;
    case HostPinCount: return m_slotCount;
    case HostMessageToEditor: {
        EditorMessage message{value, {}};
        // For this request index is the byte count and value the identifier. A count outside 1 to
        // 1048576, or a null pointer, leaves the data empty, but the message is still kept and
        // passed on.
        if (pointer && index > 0 && index <= 1 << 20) {
            const auto* bytes = static_cast<const uint8_t*>(pointer);
            message.data.assign(bytes, bytes + index);
        }
        m_messages.push_back(message);
        if (m_editorSink) m_editorSink(message);
        return 0;
    }
    case HostProcessChanged:
        ++m_stats.process_changes;
        // The new function is used from the next stretch on; a process call already running
        // finishes as it is. During construction there is no record yet, and open picks the
        // pointer up later.
        if (m_record) m_process = m_record->process;
        return 0;
    default: return 0;
    }
}

}  // namespace modhost
