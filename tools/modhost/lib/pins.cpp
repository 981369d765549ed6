/*
 * Converts pin values between text, the host's stored form and the module's variables.
 * parsePinValue chooses the reader by the pin's data type, and defaultPinValue sends declared
 * defaults through it too, so both obey the same rules. Reading a variable casts its address by
 * that same type, so a wrong data_type would touch the wrong number of bytes. Nothing here keeps
 * state between calls.
 */
#include "modhost/pins.h"

#include <charconv>
#include <cstring>

#include "framework/host/module_protocol.h"

namespace modhost {
namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The sign and the 0x prefix are taken off by hand because from_chars accepts neither a plus nor a
// prefix: "-0x10" becomes "10" in base 16, then -16. As the magnitude is read first, the lowest
// 64-bit value is out of range.
std::optional<int64_t> parseInteger(std::string_view s)
{
    s = trim(s);
    int base = 10;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    int64_t value = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // The number must use up the whole text, so "12abc" is refused rather than read as 12.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<float> parseReal(std::string_view s)
{
    s = trim(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    float value = 0.0f;
    auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

const char* dataTypeName(int32_t data_type)
{
    switch (data_type) {
    case PinEnum: return "Enum";
    case PinText: return "Text";
    case PinBool: return "Bool";
    case PinAudio: return "Audio";
    case PinFloat: return "Float";
    case PinInt: return "Int";
    default: return "?";
    }
}

const char* directionName(int32_t direction)
{
    switch (direction) {
    case PinInput: return "in";
    case PinOutput: return "out";
    case PinSetup: return "setup";
    default: return "?";
    }
}

// Each entry passed advances the position, even one with its own number: in "A=5,B" the item B
// gives 1, not 6. The first matching label decides, and if its number cannot be read the search
// ends without a value.
std::optional<int32_t> enumItemValue(std::string_view list, std::string_view item)
{
    item = trim(item);
    int32_t position = 0;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view entry = list.substr(0, comma);
        const size_t eq = entry.find('=');
        std::string_view label = trim(entry.substr(0, eq));
        if (label == item) {
            if (eq == std::string_view::npos) return position;
            if (auto v = parseInteger(entry.substr(eq + 1))) return static_cast<int32_t>(*v);
            return std::nullopt;
        }
        ++position;
        // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would take nothing off and
        // the last entry would be read forever.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

std::optional<PinValue> parsePinValue(const PinInfo& pin, std::string_view text, std::string* error)
{
    PinValue value;
    auto fail = [&](const char* what) -> std::optional<PinValue> {
        if (error) *error = "pin \"" + pin.name + "\" (" + dataTypeName(pin.data_type) + "): " + what +
                            ": \"" + std::string(text) + "\"";
        return std::nullopt;
    };
    switch (pin.data_type) {
    case PinText: value.text = std::string(text); return value;
    case PinEnum: {
        // Numbers are tried before labels, so a label made of digits is never looked up. A number
        // need not occur in the list, but must fit the 16-bit variable of an Enum pin.
        if (auto v = parseInteger(text)) {
            if (*v < INT16_MIN || *v > INT16_MAX) return fail("value outside 16 bits");
            value.integer = static_cast<int32_t>(*v);
            return value;
        }
        if (auto v = enumItemValue(pin.list, text)) {
            value.integer = *v;
            return value;
        }
        return fail("not a number or list item");
    }
    case PinBool: {
        const std::string_view t = trim(text);
        if (t == "true" || t == "yes" || t == "on") { value.integer = 1; return value; }
        if (t == "false" || t == "no" || t == "off") { value.integer = 0; return value; }
        if (auto v = parseInteger(t)) { value.integer = *v != 0; return value; }
        return fail("not a flag");
    }
    case PinInt: {
        auto v = parseInteger(text);
        // The upper limit is the unsigned one so that bit patterns can be given in hex: 0xFFFFFFFF
        // is read as 4294967295 and stored as -1.
        if (!v || *v < INT32_MIN || *v > UINT32_MAX) return fail("not a 32-bit integer");
        value.integer = static_cast<int32_t>(static_cast<uint32_t>(*v));
        return value;
    }
    case PinFloat:
    case PinAudio: {
        auto v = parseReal(text);
        if (!v) return fail("not a number");
        value.real = *v;
        return value;
    }
    default: return fail("unsupported pin type");
    }
}

// A default that does not parse is dropped silently, leaving the value as PinValue constructs it.
PinValue defaultPinValue(const PinInfo& pin)
{
    PinValue value;
    if (pin.has_default) {
        if (auto parsed = parsePinValue(pin, pin.default_value, nullptr)) value = *parsed;
    }
    return value;
}

// For text the module receives the address of the characters inside `value`, not a copy. The
// caller must keep that value alive and unchanged for as long as the module may read it, so a
// temporary will not do.
void writePinVariable(const PinInfo& pin, const PinValue& value)
{
    // Audio variables hold buffer addresses, set by the instance.
    if (pin.data_type == PinText && pin.variable)
        *static_cast<const char**>(pin.variable) = value.text.c_str();
    else
        se::host::writePinVariable(pin.variable, pin.data_type, {value.integer, value.real});
}

PinValue readPinVariable(const PinInfo& pin)
{
    PinValue value;
    if (!pin.variable) return value;
    switch (pin.data_type) {
    case PinEnum: value.integer = *static_cast<const int16_t*>(pin.variable); break;
    case PinBool: value.integer = *static_cast<const uint8_t*>(pin.variable) != 0; break;
    case PinInt: value.integer = *static_cast<const int32_t*>(pin.variable); break;
    case PinFloat: value.real = *static_cast<const float*>(pin.variable); break;
    case PinText:
        // The characters are copied, so the result no longer depends on the module's memory; a
        // null pointer gives the text nothing.
        if (const char* text = *static_cast<const char* const*>(pin.variable)) value.text = text;
        break;
    default: break;  // audio variables hold buffer addresses
    }
    return value;
}

// Exact names are tried on all pins before blanks are ignored. With "  Output" declared as 0 and
// "Output" as 3, asking for "Output" gives 3. The result is the declared number, not the position
// in the vector, and the first of several equal names wins.
int findPinByName(const std::vector<PinInfo>& pins, std::string_view name)
{
    for (const PinInfo& pin : pins) {
        if (pin.name == name) return pin.declared;
    }
    // Names with leading blanks ("  Output") may be given without them.
    for (const PinInfo& pin : pins) {
        std::string_view n = pin.name;
        while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
        if (n == name) return pin.declared;
    }
    return -1;
}

}  // namespace modhost
