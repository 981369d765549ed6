// What every host of an audio module does the same way, whatever its policy: the pin rows
// read at creation and the slots they take, the variables written by data type, the
// events of a pin change for either generation, the 32-bit time stamps, and the sleep a
// module asks for. Plain functions and one small state, no allocation.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "framework/host/requests.h"
#include "framework/se_abi.h"

namespace se::host {

// The two generations of the interface, which differ in how a host drives a module.
enum class Generation : uint8_t {
    Newer,  // makeModule: events between stretches, editor pins without a slot
    Older   // main: events queued ahead (opcode 7), every declared pin with a slot
};

// A pin of the editor alone: the newer generation's audio module holds no slot for it.
constexpr bool isEditorOnlyPin(int32_t flags)
{
    return (flags & PinFlagEditorPin) && !(flags & PinFlagAlsoAudio);
}

constexpr bool takesSlot(Generation generation, int32_t flags)
{
    return generation == Generation::Older || !isEditorOnlyPin(flags);
}

// [before open] Asks the module for its pin rows in declared order (the dispatcher's pin
// opcode of the generation, each record zero-filled first) until the first it does not
// answer, or `most`; `row(declared, properties, slot)` takes each, slot -1 for a pin
// without one. Answers the number of pins read.
template <class Dispatch, class Row>
int readPinRows(Generation generation, int most, Dispatch&& dispatch, Row&& row)
{
    const int32_t opcode = generation == Generation::Older ? static_cast<int32_t>(LegacyPinProperties)
                                                           : static_cast<int32_t>(AudioPinProperties);
    int32_t slots = 0;
    int declared = 0;
    for (; declared < most; ++declared) {
        PinProperties properties;
        std::memset(&properties, 0, sizeof properties);
        if (!dispatch(opcode, declared, 0, &properties)) break;
        const int32_t slot = takesSlot(generation, properties.flags) ? slots++ : -1;
        row(declared, properties, slot);
    }
    return declared;
}

// [before open] Rate and block size go first: the module reads them when it opens, and
// what it tells its editor at open (the "open" message) is the rate it will run at.
template <class Dispatch>
void openModule(Generation generation, float sample_rate, int32_t block_frames, Dispatch&& dispatch)
{
    if (generation == Generation::Older) {
        dispatch(LegacySetSampleRate, 0, 0, nullptr, sample_rate);
        dispatch(LegacySetBlockSize, 0, block_frames, nullptr, 0.0f);
        dispatch(LegacyOpen, 0, 0, nullptr, 0.0f);
    } else {
        dispatch(AudioSetSampleRate, 0, 0, nullptr, sample_rate);
        dispatch(AudioSetBlockSize, 0, block_frames, nullptr, 0.0f);
        dispatch(AudioOpen, 0, 0, nullptr, 0.0f);
    }
}

// A non-text pin's value into the module's variable, at the width its data type has;
// an Audio or Text variable is the host's to set.
inline void writePinVariable(void* variable, int32_t data_type, PinNumber number) noexcept
{
    if (!variable) return;
    switch (data_type) {
    case PinEnum: *static_cast<int16_t*>(variable) = static_cast<int16_t>(number.integer); break;
    case PinBool: *static_cast<uint8_t*>(variable) = number.integer != 0; break;
    case PinInt: *static_cast<int32_t*>(variable) = number.integer; break;
    case PinFloat: *static_cast<float*>(variable) = number.real; break;
    default: break;
    }
}

// The stamp of a frame: its low 32 bits, which wrap as the module's clock does.
constexpr int32_t timeStampOf(int64_t frame) { return static_cast<int32_t>(static_cast<uint32_t>(frame)); }

// The frame a stamp names, nearest to `now`.
constexpr int64_t frameOfStamp(int32_t stamp, int64_t now)
{
    return now + static_cast<int32_t>(static_cast<uint32_t>(stamp) - static_cast<uint32_t>(now));
}

// A pin status change of a slot at a frame, for the newer generation's event entry.
inline SeEvent pinStatusEvent(int64_t frame, int32_t status, int32_t slot) noexcept
{
    SeEvent event{};
    event.time_stamp = timeStampOf(frame);
    event.type = SeEventPinStatus;
    event.value = status;
    event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(slot));
    return event;
}

// The older generation's queued change carries the pin's value in its second word: the
// integer of an Enum, Bool or Int pin, the bit pattern of a Float pin's value.
inline SeEvent queuedPinStatusEvent(int64_t frame, int32_t status, int32_t slot, int32_t data_type,
                                    PinNumber number) noexcept
{
    SeEvent event = pinStatusEvent(frame, status, slot);
    switch (data_type) {
    case PinEnum:
    case PinBool:
    case PinInt: event.second_value = number.integer; break;
    case PinFloat: event.second_value = std::bit_cast<int32_t>(number.real); break;
    default: break;
    }
    return event;
}

// A module's sleep as its host keeps it: asked for (request 10) during a call, honoured
// when the call returns unless something may wake the module at any sample (an input
// that streams), and ended by the next event, which a resume must precede.
class SleepState {
public:
    bool asleep() const noexcept { return m_asleep; }
    // Asked for during the present call: what may keep it awake need only be looked at now.
    bool requested() const noexcept { return m_requested; }
    // Request 10.
    void request() noexcept { m_requested = true; }
    // [between stretches] Before each process call: only a request of this call counts.
    void beforeCall() noexcept { m_requested = false; }
    // [between stretches] After each process call.
    void afterCall(bool may_sleep) noexcept
    {
        if (m_requested && may_sleep) m_asleep = true;
        m_requested = false;
    }
    // [between stretches] An event is due: true when the module sleeps and must first be
    // resumed (dispatcher opcode 8); it is awake from then on.
    bool wakeForEvent() noexcept
    {
        const bool wake = m_asleep;
        m_asleep = false;
        return wake;
    }
    void reset() noexcept { m_asleep = m_requested = false; }

private:
    bool m_asleep = false;
    bool m_requested = false;
};

}  // namespace se::host
