// The host's side of the requests a module makes through its HostCallback: one dispatch
// per record kind that turns an opcode into a named service, checks what the request
// carries (a pin index, a null pointer, a buffer's capacity) and answers as the protocol
// says. A host implements the services; what each one does with a request (store it,
// count it, forward it) is that host's policy. Nothing here allocates, locks or throws;
// a service may throw, and the host's callback then answers 0.
//
// [any] Called from inside the host's callback, on the side the requesting object runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/se_abi.h"

namespace se::host {

// ---------------------------------------------------------------- audio modules

// What a host serves an audio module of either generation.
class AudioServices {
public:
    // Request 0: an output slot takes this status from the sample time of the stamp.
    virtual void outputStatus(int32_t slot, int32_t status, int32_t time_stamp) = 0;
    // Request 2 (older generation): the module wants a Text pin's value in its variable now.
    virtual void textWanted(int32_t pin) = 0;
    // Request 3: the sample clock; inside a processing call, the time of its first frame.
    virtual int32_t sampleClock() = 0;
    // Request 7: the buffer of an audio slot; null for a slot that has none.
    virtual float* slotBuffer(int32_t slot) = 0;
    // Request 10: the module may be left uncalled once its present call returns.
    virtual void sleepRequested() = 0;
    // Request 14: the number of pin slots.
    virtual int32_t pinSlotCount() = 0;
    // Request 17: a message for this module's editor; `data` is null when `bytes` is 0.
    virtual void messageToEditor(int32_t identifier, const void* data, int32_t bytes) = 0;
    // Request 22: the process entry of the module's record holds its new function.
    virtual void processChanged() = 0;

protected:
    ~AudioServices() = default;
};

// One request of an audio module, answered through `services`; an opcode the protocol
// does not name answers 0.
se_answer serveAudioRequest(AudioServices& services, int32_t opcode, int32_t index, int32_t value, void* pointer);

// ---------------------------------------------------------------- editors

// A pin's number as a host keeps it: the integer of an Enum, Bool or Int pin, the float
// of a Float pin (or of an Audio pin's constant).
struct PinNumber {
    int32_t integer = 0;
    float real = 0.0f;
};

// The file name an editor hands over with request 24: its UTF-16 units up to the first
// zero (or the capacity, or kMostNameUnits), and the buffer it may be rewritten in.
class FileNameBuffer {
public:
    // The longest buffer a host reads or writes, in UTF-16 units.
    static constexpr int32_t kMostNameUnits = 32768;

    FileNameBuffer(char16_t* units, int32_t capacity) noexcept;
    std::u16string_view name() const noexcept { return {m_units, m_length}; }
    // Each unit below 0x100 is one byte of the name, as the plug-ins' portable conversion
    // hands it over; any other becomes '?'. Writes at most `capacity` bytes, no zero.
    size_t nameBytes(char* out, size_t capacity) const noexcept;
    // Rewrites the buffer with a name of bytes (or of units) and its zero; false, leaving
    // the editor's name as it was, for one that does not fit the editor's capacity.
    bool replace(std::string_view bytes) noexcept;
    bool replace(std::u16string_view units) noexcept;

private:
    char16_t* m_units;
    size_t m_length;
    size_t m_capacity;
};

// What a host serves an editor. The dispatch has checked the pin index against
// pinDataType() and the data type against the request before it calls a setter.
class EditorServices {
public:
    // Request 0: paint soon.
    virtual void redrawRequested() = 0;
    // The pin's data type, or -1 for an index that names no pin.
    virtual int32_t pinDataType(int32_t pin) = 0;
    // Request 6, for a Text pin: the pin's text becomes a copy of `text`.
    virtual void pinTextWritten(int32_t pin, const char* text) = 0;
    // Request 7, for any pin: its text, valid until the next such request.
    virtual const char* pinText(int32_t pin) = 0;
    // Request 14: the pin's stored number.
    virtual PinNumber pinNumber(int32_t pin) = 0;
    // Request 15, for a pin that is neither Text nor Audio: the pin's new number (the float
    // for a Float pin, the integer for any other; the other member is the stored one).
    virtual void pinNumberWritten(int32_t pin, PinNumber number) = 0;
    // Request 16: the pin's list text becomes a copy of `list`; no value changes.
    virtual void pinListWritten(int32_t pin, const char* list) = 0;
    // Request 24: the name to open; true when the buffer was rewritten.
    virtual bool resolveFileName(FileNameBuffer& name) = 0;

    // Requests 18 to 20: the mouse capture, which the protocol lets the host hold.
    bool mouseCaptured() const noexcept { return m_mouseCaptured; }

protected:
    ~EditorServices() = default;

private:
    friend se_answer serveEditorRequest(EditorServices&, int32_t, int32_t, int32_t, void*, float);
    bool m_mouseCaptured = false;
};

// One request of an editor, answered through `services`.
se_answer serveEditorRequest(EditorServices& services, int32_t opcode, int32_t index, int32_t value, void* pointer,
                             float opt);

// ---------------------------------------------------------------- calls into an editor

// The mouse flags word travels in the float argument of editor opcodes 3 to 5, bit for bit.
float mouseFlagsAsOpt(int32_t flags) noexcept;

// A pin change echoed back to the editor may make the editor write the pin again, which
// echoes again: past kMostDepth nested echoes the host stores a value without echoing it.
class EchoGuard {
public:
    static constexpr int kMostDepth = 32;

    // Runs `echo` unless kMostDepth echoes are under way already.
    template <class Echo>
    void operator()(Echo&& echo)
    {
        if (m_depth >= kMostDepth) return;
        const Nested nested(m_depth);
        echo();
    }

private:
    struct Nested {
        explicit Nested(int& depth) : depth(depth) { ++depth; }
        ~Nested() { --depth; }
        int& depth;
    };
    int m_depth = 0;
};

}  // namespace se::host
