/*
 * Drives a plug-in of the legacy interface by calling it block by block. create makes the module
 * and reads its pins, open hands out the audio buffers, and run does the rendering. Pin changes
 * wait in m_pending with their absolute frame; for each block run sends the due ones in order of
 * time, lets the module process, and appends its output to a vector per pin. The module calls back
 * through onHostCall for the clock, its buffers, text values and sleep. The block size has to be
 * set before open, which run calls itself if needed.
 */
#include "modhost/legacy_instance.h"

#include <algorithm>
#include <cstring>

namespace modhost {
namespace {

// Copies a string of the module; null becomes an empty string.
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

std::unique_ptr<LegacyInstance> LegacyInstance::create(const PluginLibrary& library, std::string* error)
{
    if (library.kind() != PluginKind::Legacy || !library.legacyMain()) {
        if (error) *error = library.path() + " does not use the legacy interface";
        return nullptr;
    }
    std::unique_ptr<LegacyInstance> instance(new LegacyInstance);
    LegacyModuleRecord* record = nullptr;
    {
        // The scope spans only the call of main, in which the module may already call the host
        // although its record is not known yet.
        ConstructionScope scope(instance.get());
        record = library.legacyMain()(HostObject::callback());
    }
    if (!record || record->magic != LegacyRecordMagic || !record->dispatcher || !record->process) {
        if (error) *error = library.path() + ": main did not answer a legacy module record";
        return nullptr;
    }
    instance->m_record = record;
    // Comes before the first dispatch, because the module may call the host while it describes its
    // pins.
    instance->registerRecord(record);

    // The module ends its list by answering 0 for the first number it does not have. The bound
    // stops one that never does.
    for (int32_t n = 0; n < 4096; ++n) {
        PinProperties properties;
        std::memset(&properties, 0, sizeof properties);
        if (!instance->dispatch(LegacyPinProperties, n, 0, &properties)) break;
        PinInfo pin;
        pin.declared = n;
        pin.slot = n;  // no editor pins in this interface: every declared pin has a slot
        pin.direction = properties.direction;
        pin.data_type = properties.data_type;
        pin.flags = properties.flags;
        pin.name = textOf(properties.name);
        pin.has_default = properties.default_value != nullptr;
        pin.default_value = textOf(properties.default_value);
        pin.list = textOf(properties.list);
        pin.variable = properties.variable;
        instance->m_pins.push_back(std::move(pin));
    }
    // Sized once the list is complete; all four are indexed by the declared number.
    const size_t count = instance->m_pins.size();
    instance->m_values.resize(count);
    instance->m_variableText.resize(count);
    instance->m_sources.resize(count);
    instance->m_outputs.resize(count);
    for (const PinInfo& pin : instance->m_pins)
        instance->m_values[static_cast<size_t>(pin.declared)] = defaultPinValue(pin);
    return instance;
}

LegacyInstance::~LegacyInstance()
{
    if (m_record) dispatch(LegacyClose);
    m_record = nullptr;
}

// Closing ends the record: it is unregistered after the module has handled the opcode, so host
// calls made while closing still find this instance. Later dispatches answer 0.
se_answer LegacyInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    if (!m_record || !m_record->dispatcher) return 0;
    const se_answer answer = m_record->dispatcher(m_record, opcode, index, value, pointer, opt);
    if (opcode == LegacyClose) {
        unregisterRecord();
        m_record = nullptr;
    }
    return answer;
}

std::vector<std::pair<std::string, std::string>> LegacyInstance::describe() const
{
    std::vector<std::pair<std::string, std::string>> facts;
    // Asking the module goes through the non-const dispatch, though nothing is changed here on
    // purpose of the caller.
    auto* self = const_cast<LegacyInstance*>(this);
    LegacyModuleProperties properties{};
    if (self->dispatch(LegacyGetModuleProperties, 0, 0, &properties)) {
        facts.emplace_back("name", textOf(properties.name));
        facts.emplace_back("identifier", textOf(properties.identifier));
        facts.emplace_back("about", "\n" + textOf(properties.about));
    }
    facts.emplace_back("version", std::to_string(self->dispatch(LegacyInterfaceVersion)));
    return facts;
}

// Before open the rate is just kept; open passes it on.
void LegacyInstance::setSampleRate(float rate)
{
    m_sampleRate = rate;
    if (m_opened) dispatch(LegacySetSampleRate, 0, 0, nullptr, rate);
}

void LegacyInstance::setBlockSize(int32_t frames)
{
    // Buffers are handed out at open; the size stays fixed from then on.
    if (!m_opened && frames > 0) m_blockSize = frames;
}

// Null for a slot out of range and for a pin that is not audio, whose vector stays empty.
float* LegacyInstance::buffer(int slot)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_buffers.size() || m_buffers[static_cast<size_t>(slot)].empty())
        return nullptr;
    return m_buffers[static_cast<size_t>(slot)].data();
}

// Does nothing the second time. Between the sizing of the buffers and the close their addresses
// must not change, because the module keeps them.
void LegacyInstance::open()
{
    if (m_opened || !m_record) return;
    m_buffers.assign(m_pins.size(), {});
    m_lastOutput.assign(m_pins.size(), 0.0f);
    for (const PinInfo& pin : m_pins) {
        if (pin.data_type != PinAudio) continue;
        auto& buffer = m_buffers[static_cast<size_t>(pin.slot)];
        buffer.assign(static_cast<size_t>(m_blockSize), 0.0f);
        // The module's own variables hold the buffer addresses.
        if (pin.variable) *static_cast<float**>(pin.variable) = buffer.data();
    }
    // Rate and block size first: the module reads them when it opens.
    dispatch(LegacySetSampleRate, 0, 0, nullptr, m_sampleRate);
    dispatch(LegacySetBlockSize, 0, m_blockSize);
    // The clock is set before the module opens, as it may ask for the time in there.
    m_clock = m_time;
    dispatch(LegacyOpen);
    m_opened = true;
}

void LegacyInstance::setPinValue(int declared, const PinValue& value) { schedulePinValue(m_time, declared, value); }

// The value is stored when run reaches the frame, not now. A frame already past moves up to the
// present: at time 1000, frame 200 becomes 1000. An unknown pin is ignored.
void LegacyInstance::schedulePinValue(int64_t frame, int declared, const PinValue& value)
{
    if (declared < 0 || static_cast<size_t>(declared) >= m_pins.size()) return;
    m_pending.push_back({std::max(frame, m_time), declared, true, value, PinChangedOnce});
}

void LegacyInstance::setSource(int declared, std::unique_ptr<Source> source)
{
    if (declared < 0 || static_cast<size_t>(declared) >= m_pins.size()) return;
    m_sources[static_cast<size_t>(declared)] = std::move(source);
    // Before the start the source is merely kept, as run then reports every input. Later the
    // module has to be told whether the new signal streams or stands still; the entry carries no
    // value because the signal itself arrives in the buffer.
    if (m_started) {
        const bool streaming = m_sources[static_cast<size_t>(declared)]->streaming();
        m_pending.push_back({m_time, declared, false, {}, streaming ? PinStreaming : PinChangedOnce});
    }
}

// The shared empty vector lets an unknown pin be answered by reference too.
const std::vector<float>& LegacyInstance::output(int declared) const
{
    static const std::vector<float> none;
    if (declared < 0 || static_cast<size_t>(declared) >= m_outputs.size()) return none;
    return m_outputs[static_cast<size_t>(declared)];
}

// Time and pin values go on, so the next run fills the vectors from the present frame.
void LegacyInstance::clearOutputs()
{
    for (auto& samples : m_outputs) samples.clear();
}

// The number an event carries for a pin. Text and Audio pins give 0: text is fetched by a host
// call, and audio lies in the buffer.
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

// Puts one change into effect and reports it. The value and the module's variable are written
// before the dispatch, so that the module finds them when it handles the event.
void LegacyInstance::queue(const Pending& change)
{
    const PinInfo& pin = m_pins[static_cast<size_t>(change.declared)];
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
    // The absolute frame cut to 32 bits, the same form in which HostSampleClock answers, so the
    // module can compare the two.
    event.time_stamp = static_cast<int32_t>(change.frame);
    event.type = SeEventPinStatus;
    event.value = change.status;
    event.second_value = eventValue(change.declared);
    // The slot number itself is stored in the pointer field; it is not an address.
    event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(pin.slot));
    ++m_stats.events;
    dispatch(LegacyQueueEvent, 0, 0, &event);
}

void LegacyInstance::process(int32_t buffer_offset, int32_t frames)
{
    if (!m_record || !m_record->process || frames <= 0) return;
    // Cleared first, so that only a request made during this very call puts the module to sleep.
    m_sleepRequested = false;
    ++m_stats.process_calls;
    m_record->process(m_record, buffer_offset, frames);
}

// Renders the given number of frames, continuing where the last call ended.
void LegacyInstance::run(int64_t frames)
{
    if (!m_opened) open();
    if (!m_record) return;
    if (!m_started) {
        // At the start every input pin reports its value once, as when a patch loads.
        m_started = true;
        std::vector<Pending> initial;
        for (const PinInfo& pin : m_pins) {
            if (pin.direction == PinOutput) continue;
            int32_t status = PinChangedOnce;
            if (pin.data_type == PinAudio) {
                auto& source = m_sources[static_cast<size_t>(pin.declared)];
                // An audio input without a source gets a constant one at its stored value, so its
                // buffer is filled like the others.
                if (!source) source = makeConstant(m_values[static_cast<size_t>(pin.declared)].real);
                status = source->streaming() ? PinStreaming : PinChangedOnce;
            }
            initial.push_back({m_time, pin.declared, pin.data_type != PinAudio,
                               m_values[static_cast<size_t>(pin.declared)], status});
        }
        // Put in front of the waiting changes: the sort below keeps the order of equal frames, so
        // a change set for the first frame comes after the starting report and wins.
        m_pending.insert(m_pending.begin(), initial.begin(), initial.end());
    }

    while (frames > 0) {
        // With a block of 256, 1000 frames are rendered as 256, 256, 256 and 232.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, m_blockSize));
        const int64_t t0 = m_time, t1 = t0 + n;

        std::vector<Pending> due;
        for (size_t i = 0; i < m_pending.size();) {
            // The block covers t0 up to but not including t1; a change at t1 waits for the next
            // one. Erasing moves the next entry to index i, so i advances only when an entry
            // stays.
            if (m_pending[i].frame < t1) {
                due.push_back(std::move(m_pending[i]));
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        for (const PinInfo& pin : m_pins) {
            const auto& source = m_sources[static_cast<size_t>(pin.declared)];
            if (!source || pin.data_type != PinAudio) continue;
            // The input is filled before events are sent, so the module finds the block's signal
            // in its buffers from the start.
            source->fill(t0, m_buffers[static_cast<size_t>(pin.slot)].data(), n);
            std::vector<int64_t> edges;
            source->edgesIn(t0 - 1, t1, edges);
            for (int64_t edge : edges) {
                // An edge at frame 0 is left out, as the report at the start already covers it.
                if (edge > 0) due.push_back({edge, pin.declared, false, {}, PinChangedOnce});
            }
        }
        // The sort is stable, so changes at one frame stay in the order they were asked for, with
        // the source edges after them.
        std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) { return a.frame < b.frame; });

        // While events are handled and the block is processed, the clock stands at the block's
        // first frame.
        m_clock = t0;
        if (!due.empty() && m_asleep) {
            // The next event for a sleeping module first wakes it, at the present time.
            m_asleep = false;
            dispatch(LegacyResume, 0);
        }
        for (const Pending& change : due) queue(change);

        ++m_stats.stretches;
        if (m_asleep) {
            // Outputs hold their last value while the module sleeps.
            for (const PinInfo& pin : m_pins) {
                if (pin.data_type != PinAudio || pin.direction != PinOutput) continue;
                auto& buffer = m_buffers[static_cast<size_t>(pin.slot)];
                std::fill(buffer.begin(), buffer.begin() + n, m_lastOutput[static_cast<size_t>(pin.slot)]);
            }
            m_stats.frames_asleep += n;
        } else {
            process(0, n);
            // The last sample of each output is kept, as a sleeping module repeats it.
            for (const PinInfo& pin : m_pins) {
                if (pin.data_type == PinAudio && pin.direction == PinOutput)
                    m_lastOutput[static_cast<size_t>(pin.slot)] = m_buffers[static_cast<size_t>(pin.slot)][static_cast<size_t>(n - 1)];
            }
            // Sleep begins with the next block; this one is already processed.
            if (m_sleepRequested) m_asleep = true;
        }

        // Also done for a sleeping module, so each audio output gains as many samples as frames
        // were run.
        for (const PinInfo& pin : m_pins) {
            if (pin.data_type != PinAudio || pin.direction != PinOutput) continue;
            const auto& buffer = m_buffers[static_cast<size_t>(pin.slot)];
            auto& collected = m_outputs[static_cast<size_t>(pin.declared)];
            collected.insert(collected.end(), buffer.begin(), buffer.begin() + n);
        }
        m_time = t1;
        m_clock = t1;
        m_stats.frames += n;
        frames -= n;
    }
}

// Answers the module's requests, which arrive while one of its own functions is running. An
// unknown opcode gets 0.
se_answer LegacyInstance::onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float)
{
    switch (opcode) {
    case HostSetPinStatus:
        // The third number of the report travels in the pointer argument as a plain integer.
        m_statusReports.push_back({index, value, static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer))});
        return 0;
    case HostTextPinValue:
        // The module asks for a Text pin's value: its variable gets the stored text.
        if (index >= 0 && static_cast<size_t>(index) < m_pins.size()) {
            // The module gets a pointer into m_variableText, not a copy; it holds until the next
            // text for this pin is queued.
            const PinInfo& pin = m_pins[static_cast<size_t>(index)];
            if (pin.data_type == PinText && pin.variable)
                *static_cast<const char**>(pin.variable) = m_variableText[static_cast<size_t>(index)].c_str();
        }
        return 0;
    case HostSampleClock: return static_cast<se_answer>(static_cast<int32_t>(m_clock));
    case HostPinBuffer: {
        float* slot_buffer = buffer(index);
        return reinterpret_cast<se_answer>(slot_buffer);
    }
    case HostSleep:
        // The request is just noted; run acts on it after process has returned.
        m_sleepRequested = true;
        ++m_stats.sleep_requests;
        return 0;
    case HostPinCount: return static_cast<se_answer>(m_pins.size());
    default: return 0;
    }
}

}  // namespace modhost
