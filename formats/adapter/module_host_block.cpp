// The block loop: a DAW block cut into chunks of the module's block size; in each, the
// inputs copied and watched, the changes delivered between stretches (newer generation)
// or queued ahead of one call (older generation), sleep honoured, the outputs copied out.
// [processing] Everything here reads and writes fixed buffers only.
#include <algorithm>
#include <cstring>

#include "formats/adapter/module_call.h"
#include "formats/adapter/module_host.h"

namespace adapter {
namespace {

// A pin's value as the protocol writes it: a Float pin's float, or the whole number the
// other pins hold (setValue has rounded it into their range).
se::host::PinNumber numberOf(int32_t data_type, float number) noexcept
{
    if (data_type == PinFloat || data_type == PinAudio) return {0, number};
    return {static_cast<int32_t>(number), number};
}

}  // namespace

void ModuleHost::process(const float* const* inputs, float* const* outputs, uint32_t frames) noexcept
{
    if (!m_opened) {
        for (int k = 0; k < m_audioOutputCount; ++k) {
            if (outputs && outputs[k]) std::memset(outputs[k], 0, frames * sizeof(float));
        }
        return;
    }
    for (uint32_t done = 0; done < frames;) {
        const int32_t n = static_cast<int32_t>(std::min<uint32_t>(frames - done, static_cast<uint32_t>(m_blockFrames)));
        chunk(inputs, outputs, done, n);
        done += static_cast<uint32_t>(n);
    }
}

void ModuleHost::watchInput(int k, const float* const* inputs, uint32_t offset, int32_t frames) noexcept
{
    const int n = m_audioInputs[static_cast<size_t>(k)];
    Pin& pin = m_pins[static_cast<size_t>(n)];
    float* buffer = slotBuffer(pin.slot);
    const bool held = pin.watch.fill(buffer, inputs ? inputs[k] + offset : nullptr, pin.number, frames);
    pin.watch.scan(buffer, frames, held, n, m_changes);
}

void ModuleHost::chunk(const float* const* inputs, float* const* outputs, uint32_t offset, int32_t frames) noexcept
{
    m_changes.clear();
    if (!m_started) {
        // At the start every input pin the module holds reports its value once, in
        // declared order, as when a patch loads.
        m_started = true;
        for (int n = 0; n < m_pinCount; ++n) {
            Pin& pin = m_pins[static_cast<size_t>(n)];
            pin.changed = false;
            if (pin.properties.data_type == PinText) writeVariable(pin);
            if (pin.slot < 0 || pin.properties.direction == PinOutput) continue;
            if (pin.properties.data_type == PinAudio) {
                int k = 0;
                while (m_audioInputs[static_cast<size_t>(k)] != n) ++k;
                watchInput(k, inputs, offset, frames);
            } else {
                m_changes.add(Change{0, static_cast<int16_t>(n), PinChangedOnce, true});
            }
        }
    } else {
        for (int n = 0; n < m_pinCount; ++n) {
            Pin& pin = m_pins[static_cast<size_t>(n)];
            if (!pin.changed) continue;
            pin.changed = false;
            m_changes.add(Change{0, static_cast<int16_t>(n), PinChangedOnce, true});
        }
        for (int k = 0; k < m_audioInputCount; ++k) watchInput(k, inputs, offset, frames);
    }
    m_changes.sortByFrame();

    if (m_legacy) {
        m_clock = m_time;
        if (m_changes.size() > 0 && m_sleep.wakeForEvent()) dispatch(LegacyResume);
        for (int i = 0; i < m_changes.size(); ++i) queueLegacy(m_changes[i]);
        if (!m_sleep.asleep()) {
            m_sleep.beforeCall();
            ModuleCallScope scope;
            m_legacyRecord->process(m_legacyRecord, 0, frames);
            ++m_processCalls;
        }
        // The older generation splits the block itself: it takes one whole-block call.
        if (m_sleep.asleep())
            holdOutputs(0, frames);
        else
            rememberOutputs(frames);
        afterProcessCall();
    } else {
        int32_t position = 0;
        for (int i = 0; i < m_changes.size(); ++i) {
            const Change& change = m_changes[i];
            if (change.frame > position) {
                stretch(position, change.frame - position);
                position = change.frame;
            }
            deliver(change);
        }
        stretch(position, frames - position);
    }

    for (int k = 0; k < m_audioOutputCount; ++k) {
        if (!outputs || !outputs[k]) continue;
        std::memcpy(outputs[k] + offset, outputBuffer(k), static_cast<size_t>(frames) * sizeof(float));
    }
    m_time += frames;
    m_clock = m_time;
}

void ModuleHost::stretch(int32_t offset, int32_t frames) noexcept
{
    if (frames <= 0) return;
    if (m_sleep.asleep()) {
        // A sleeping module's outputs hold their last value.
        holdOutputs(offset, frames);
        return;
    }
    m_clock = m_time + offset;
    m_sleep.beforeCall();
    if (m_process) {
        ModuleCallScope scope;
        m_process(m_record->object, offset, frames);
        ++m_processCalls;
    }
    rememberOutputs(offset + frames);
    afterProcessCall();
}

void ModuleHost::writeVariable(Pin& pin) noexcept
{
    void* variable = pin.properties.variable;
    if (!variable) return;
    if (pin.properties.data_type == PinText) {
        if (pin.text && pin.staged) {
            std::memcpy(pin.text.get(), pin.staged.get(), pin.staged_length + 1);
            *static_cast<const char**>(variable) = pin.text.get();
        }
        return;
    }
    se::host::writePinVariable(variable, pin.properties.data_type, numberOf(pin.properties.data_type, pin.number));
}

void ModuleHost::deliver(const Change& change) noexcept
{
    Pin& pin = m_pins[static_cast<size_t>(change.declared)];
    if (change.has_value) writeVariable(pin);
    if (pin.slot < 0) return;
    // The next event for a sleeping module first wakes it.
    if (m_sleep.wakeForEvent()) dispatch(AudioResume);
    SeEvent event = se::host::pinStatusEvent(m_time + change.frame, change.status, pin.slot);
    m_clock = m_time + change.frame;
    if (m_record->event) {
        ModuleCallScope scope;
        m_record->event(m_record->object, &event);
    }
}

void ModuleHost::queueLegacy(const Change& change) noexcept
{
    Pin& pin = m_pins[static_cast<size_t>(change.declared)];
    if (change.has_value) {
        if (pin.properties.data_type == PinText) {
            // The framework asks for the text (host request 2) when it handles the event.
            if (pin.text && pin.staged) std::memcpy(pin.text.get(), pin.staged.get(), pin.staged_length + 1);
        } else if (pin.properties.data_type == PinInt) {
            writeVariable(pin);  // the framework writes no Int variable itself
        }
    }
    const int32_t type = pin.properties.data_type;
    SeEvent event = se::host::queuedPinStatusEvent(m_time + change.frame, change.status, pin.slot, type,
                                                   numberOf(type, pin.number));
    dispatch(LegacyQueueEvent, 0, 0, &event);
}

float* ModuleHost::outputBuffer(int k) noexcept
{
    return slotBuffer(m_pins[static_cast<size_t>(m_audioOutputs[static_cast<size_t>(k)])].slot);
}

void ModuleHost::holdOutputs(int32_t offset, int32_t frames) noexcept
{
    for (int k = 0; k < m_audioOutputCount; ++k) {
        float* buffer = outputBuffer(k);
        std::fill(buffer + offset, buffer + offset + frames, m_lastOutput[static_cast<size_t>(k)]);
    }
}

void ModuleHost::rememberOutputs(int32_t end) noexcept
{
    for (int k = 0; k < m_audioOutputCount; ++k) m_lastOutput[static_cast<size_t>(k)] = outputBuffer(k)[end - 1];
}

void ModuleHost::afterProcessCall() noexcept
{
    // An input that streams may wake the module at any sample: it is not put to sleep.
    m_sleep.afterCall(m_sleep.requested() && !anyInputStreams());
}

bool ModuleHost::anyInputStreams() const noexcept
{
    for (int k = 0; k < m_audioInputCount; ++k) {
        if (m_pins[static_cast<size_t>(m_audioInputs[static_cast<size_t>(k)])].watch.streaming()) return true;
    }
    return false;
}

}  // namespace adapter
