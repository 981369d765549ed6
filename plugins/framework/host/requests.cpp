/*
 * Turns the numbered requests of audio modules and editors into calls on the host's service
 * interfaces and packs each result into one integer answer. Audio requests pass their slot or pin
 * index on unchecked, while editor requests first look up the pin's data type and drop what does
 * not fit it. FileNameBuffer wraps the editor's own buffer for the length of a file name request,
 * so a rewritten name lands directly in the editor's memory. An opcode without a case answers 0.
 */
#include "framework/host/requests.h"

#include <algorithm>
#include <cstring>

namespace se::host {

se_answer serveAudioRequest(AudioServices& services, int32_t opcode, int32_t index, int32_t value, void* pointer)
{
    switch (opcode) {
    case AudioHostSetPinStatus:
        // The time travels in the pointer argument; its low 32 bits are the stamp.
        services.outputStatus(index, value, static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer)));
        return 0;
    case AudioHostTextPinValue: services.textWanted(index); return 0;
    case AudioHostSampleClock: return static_cast<se_answer>(services.sampleClock());
    case AudioHostPinBuffer: return reinterpret_cast<se_answer>(services.slotBuffer(index));
    case AudioHostSleep: services.sleepRequested(); return 0;
    case AudioHostPinCount: return services.pinSlotCount();
    case AudioHostMessageToEditor: {
        // Here index is a byte count and value the identifier. A null pointer or a count of 0 or
        // less makes both null and 0, so the service gets data and size together or neither.
        const bool has_data = pointer && index > 0;
        services.messageToEditor(value, has_data ? pointer : nullptr, has_data ? index : 0);
        return 0;
    }
    case AudioHostProcessChanged: services.processChanged(); return 0;
    default: return 0;
    }
}

// A null buffer or a capacity of 0 or less counts as capacity 0: nothing is read, the name is
// empty, and both replace forms refuse, since even an empty name needs room for its zero.
FileNameBuffer::FileNameBuffer(char16_t* units, int32_t capacity) noexcept
    : m_units(units), m_length(0), m_capacity(units && capacity > 0 ? static_cast<size_t>(capacity) : 0)
{
    // Read no further than the editor's capacity, terminated or not.
    const size_t limit = std::min(m_capacity, static_cast<size_t>(kMostNameUnits));
    while (m_length < limit && m_units[m_length] != 0) ++m_length;
}

// Cuts the name at capacity and returns the bytes written. Unit 0x00E9 becomes byte 0xE9, 0x20AC
// becomes '?', and a surrogate pair becomes two.
size_t FileNameBuffer::nameBytes(char* out, size_t capacity) const noexcept
{
    const size_t n = std::min(capacity, m_length);
    for (size_t i = 0; i < n; ++i) out[i] = m_units[i] < 0x100 ? static_cast<char>(m_units[i]) : '?';
    return n;
}

bool FileNameBuffer::replace(std::string_view bytes) noexcept
{
    // The extra unit is the closing zero: a capacity of 260 takes at most 259 bytes. Testing
    // before the first write is what keeps the old name whole on refusal.
    if (bytes.size() + 1 > m_capacity) return false;
    // Going through unsigned char keeps byte 0xE9 as unit 0x00E9; a signed char would widen to
    // 0xFFE9, which nameBytes could not turn back.
    for (size_t i = 0; i < bytes.size(); ++i) m_units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    m_units[bytes.size()] = 0;
    m_length = bytes.size();
    return true;
}

bool FileNameBuffer::replace(std::u16string_view units) noexcept
{
    if (units.size() + 1 > m_capacity) return false;
    std::copy(units.begin(), units.end(), m_units);
    m_units[units.size()] = 0;
    m_length = units.size();
    return true;
}

se_answer serveEditorRequest(EditorServices& services, int32_t opcode, int32_t index, int32_t value, void* pointer,
                             float opt)
{
    // Request 7 answers every index: a pin that does not exist has no text.
    static constexpr char kNoText[] = "";
    // Looked up for every opcode, even those without a pin, so pinDataType must accept whatever
    // index arrives.
    const int32_t type = services.pinDataType(index);
    const bool pin = type >= 0;
    switch (opcode) {
    case EditorHostRedraw: services.redrawRequested(); return 0;
    case EditorHostSetPinText:
        if (pointer && type == PinText) services.pinTextWritten(index, static_cast<const char*>(pointer));
        return 0;
    case EditorHostPinText: {
        // A null text from the service also becomes the empty string, so the editor never receives
        // a null pointer.
        const char* text = pin ? services.pinText(index) : nullptr;
        return reinterpret_cast<se_answer>(text ? text : kNoText);
    }
    case EditorHostPinValue: {
        // Answer 0 means the editor's variable was left untouched; 1 means four bytes were
        // written, as a float for Float and Audio pins and as an integer otherwise.
        if (!pointer || !pin) return 0;
        const PinNumber number = services.pinNumber(index);
        if (type == PinFloat || type == PinAudio)
            std::memcpy(pointer, &number.real, sizeof number.real);
        else
            std::memcpy(pointer, &number.integer, sizeof number.integer);
        return 1;
    }
    case EditorHostSetPinValue: {
        if (!pin || type == PinText || type == PinAudio) return 0;
        // Starting from the stored number preserves the member not written: {3, 0.5} on a Float
        // pin set to 0.75 becomes {3, 0.75}.
        PinNumber number = services.pinNumber(index);
        if (type == PinFloat)
            number.real = opt;
        else
            number.integer = value;
        services.pinNumberWritten(index, number);
        return 0;
    }
    case EditorHostSetPinListText:
        if (pointer && pin) services.pinListWritten(index, static_cast<const char*>(pointer));
        return 0;
    // A flag, not a count: one release ends the capture however often it was requested.
    case EditorHostCaptureMouse: services.m_mouseCaptured = true; return 0;
    case EditorHostReleaseMouse: services.m_mouseCaptured = false; return 0;
    case EditorHostIsMouseCaptured: return services.m_mouseCaptured ? 1 : 0;
    case EditorHostResolveFileName: {
        if (!pointer || value <= 0) return 0;
        FileNameBuffer name(static_cast<char16_t*>(pointer), value);
        if (name.name().empty()) return 0;
        return services.resolveFileName(name) ? 1 : 0;
    }
    default: return 0;
    }
}

float mouseFlagsAsOpt(int32_t flags) noexcept
{
    float opt;
    // Copies bits, not the value: flags 1 travel as the float with bit pattern 0x00000001, not as
    // 1.0f.
    std::memcpy(&opt, &flags, sizeof opt);
    return opt;
}

}  // namespace se::host
