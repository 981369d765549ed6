// What a DAW is told of each pin, worked out from the pin rows and the DawPin table:
// display names, symbols and enum items. Plain functions, so that tests read the same
// answers the format glue gives.
#pragma once

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/adapter/daw_pins.h"

namespace daw {

inline constexpr int kSymbolCapacity = 64;
using Symbol = std::array<char, kSymbolCapacity>;

// The pin name without the spaces around it ("  Output" is "Output").
inline std::string displayName(const char* name)
{
    std::string_view text = name ? name : "";
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

inline Symbol symbolOf(const char* name)
{
    Symbol symbol{};
    adapter::symbolOf(name, symbol.data(), kSymbolCapacity);
    return symbol;
}

// The enum list a parameter shows: the table's labels, else the row's own list.
inline const char* enumList(const se::PinRow& row, const adapter::DawPin& pin)
{
    if (row.data_type != PinEnum) return nullptr;
    return pin.labels ? pin.labels : row.list;
}

struct EnumItem {
    std::string label;
    float value;
};

// Calls take(EnumItem) for each comma-separated item of a list: "label=value" takes
// that value, a plain label its place counting from 0. A value that is not a number
// also counts as its place, so no text a table holds can stop the plug-in.
template <class Take>
void forEachEnumItem(const char* list, Take&& take)
{
    if (!list) return;
    std::string_view rest = list;
    int place = 0;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const size_t equals = item.rfind('=');
        float value = static_cast<float>(place);
        std::string label(item);
        if (equals != std::string_view::npos) {
            label = std::string(item.substr(0, equals));
            const std::string number(item.substr(equals + 1));
            char* end = nullptr;
            const double parsed = std::strtod(number.c_str(), &end);
            if (!number.empty() && end && *end == '\0' && std::isfinite(parsed)) value = static_cast<float>(parsed);
        }
        take(EnumItem{label, value});
        ++place;
    }
}

// A host of this interface shows an audio pin's value at ten times its samples (ten
// volts to one unit of the stream; the filter reads a sample as one tenth of its Hz,
// octaves, dB or coefficient), and the DAW table's ranges are in those values: a
// modulated input's parameter reaches its port as one tenth.
inline float portOffsetOf(float value) { return value / 10.0f; }

// A value a host hands over, made one the pin can hold: inside the range (the default
// for NaN), and whole for integer and enum pins.
inline float fitValue(const se::PinRow& row, const adapter::DawPin& pin, float value)
{
    if (std::isnan(value)) value = pin.default_value;
    value = std::fmin(std::fmax(value, pin.minimum), pin.maximum);
    if (pin.integer || row.data_type == PinEnum || row.data_type == PinInt) value = std::round(value);
    return value;
}

}  // namespace daw
