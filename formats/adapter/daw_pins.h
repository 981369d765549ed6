// How a DAW sees each pin of a plug-in: an audio port, a parameter, an audio port with a
// parameter added to it, string state, or nothing (an editor button). Names, types,
// directions and enum lists come from the plug-in's own pin rows; a plug-in's table of
// DawPin rows adds only what the rows do not say (ranges, defaults, units) and is checked
// against them at compile time.
#pragma once

#include <cstdint>

#include "framework/pin_rows.h"

namespace adapter {

enum class DawRole : uint8_t {
    AudioIn,         // an audio input port
    AudioOut,        // an audio output port
    ModulatedInput,  // an audio input port whose samples are added to a parameter's value
    Parameter,       // a host parameter (Enum, Int, Float pins)
    State,           // string state the host saves and restores (Text pins)
    None             // not shown to the DAW (an editor's momentary button)
};

// A table writes its rows with designated initialisers, naming only the fields that
// matter to a pin; every field but the role has a default.
struct DawPin {
    DawRole role;
    float minimum = 0.0f;        // parameters and modulated inputs
    float maximum = 0.0f;
    float default_value = 0.0f;  // what a new instance starts with
    const char* unit = nullptr;  // "Hz", "dB", ...; null for none
    // Enum labels with their values, "label=value,..." or "label,label,..." (values
    // counting from 0); null takes the pin row's own list.
    const char* labels = nullptr;
    bool integer = false;  // stepped in whole numbers
    // An audio signal: the module is told it streams, always. Without it an input that
    // holds a value is reported as changing once where it changes, as a gate or a knob
    // reaches a module, and a module may treat a held input as no signal at all.
    bool streams = false;
};

// A list of plain labels ("a,b,c", no "label=value"), each item valued by its place.
constexpr bool plainLabels(const char* list)
{
    if (!list) return false;
    for (const char* c = list; *c; ++c) {
        if (*c == '=') return false;
    }
    return true;
}

// The role a pin's row allows: a table row that names another fails to compile.
constexpr bool roleFits(const se::PinRow& row, DawRole role)
{
    switch (role) {
    case DawRole::AudioIn:
    case DawRole::ModulatedInput: return row.data_type == PinAudio && row.direction != PinOutput;
    case DawRole::AudioOut: return row.data_type == PinAudio && row.direction == PinOutput;
    case DawRole::Parameter:
        return row.data_type == PinEnum || row.data_type == PinInt || row.data_type == PinFloat;
    case DawRole::State: return row.data_type == PinText;
    case DawRole::None: return row.data_type == PinBool;
    }
    return false;
}

template <int N>
constexpr bool tableFits(const se::PinRow (&rows)[N], const DawPin (&pins)[N])
{
    for (int n = 0; n < N; ++n) {
        if (!roleFits(rows[n], pins[n].role)) return false;
        if (pins[n].role == DawRole::Parameter || pins[n].role == DawRole::ModulatedInput) {
            if (!(pins[n].minimum <= pins[n].default_value && pins[n].default_value <= pins[n].maximum)) return false;
        }
        // An enum whose row lists plain labels ranges over exactly their places, 0 to the
        // last item. The row's list, not the table's labels: rows hold literals, and the
        // address of a named array is no constant a null test can read under UBSan.
        if (pins[n].role == DawRole::Parameter && rows[n].data_type == PinEnum && plainLabels(rows[n].list)) {
            if (!(pins[n].minimum == 0 && pins[n].maximum == se::listItemCount(rows[n].list) - 1)) return false;
        }
    }
    return true;
}

template <int N>
constexpr int countRole(const DawPin (&pins)[N], DawRole role)
{
    int count = 0;
    for (const DawPin& pin : pins) count += pin.role == role;
    return count;
}

// Audio inputs the DAW sees: plain inputs and modulated inputs, in declared order.
template <int N>
constexpr int audioInputCount(const DawPin (&pins)[N])
{
    return countRole(pins, DawRole::AudioIn) + countRole(pins, DawRole::ModulatedInput);
}

// Parameters the DAW sees: parameters and modulated inputs, in declared order.
template <int N>
constexpr int parameterCount(const DawPin (&pins)[N])
{
    return countRole(pins, DawRole::Parameter) + countRole(pins, DawRole::ModulatedInput);
}

}  // namespace adapter

namespace adapter {

// A factory preset: values of some pins by their declared number; every other pin keeps
// its default. `text` is the value of a State pin, `number` that of any other.
struct PresetValue {
    int pin;
    float number = 0.0f;
    const char* text = nullptr;
};

struct DawPreset {
    const char* name;
    const PresetValue* values = nullptr;
    int count = 0;
};

}  // namespace adapter

namespace adapter {

// A pin's name as a format's symbol or state key: lower case, every run of other
// characters one '_', none at either end ("  Output" is "output", "Amp/Mod" "amp_mod").
// Writes at most `capacity` bytes, the zero included.
constexpr void symbolOf(const char* name, char* out, int capacity)
{
    int length = 0;
    bool gap = false;
    for (const char* c = name; c && *c && length + 1 < capacity; ++c) {
        const char ch = *c;
        const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (!alnum) {
            gap = length > 0;
            continue;
        }
        if (gap && length + 2 < capacity) out[length++] = '_';
        gap = false;
        out[length++] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    if (capacity > 0) out[length] = '\0';
}

// The DAW's number of a pin among the parameters (Parameter and ModulatedInput pins in
// declared order), of the state entries (State pins), of the audio inputs (AudioIn and
// ModulatedInput) or outputs; -1 when the pin is not one of them.
template <int N>
constexpr int parameterIndexOf(const DawPin (&pins)[N], int pin)
{
    int index = 0;
    for (int n = 0; n < N; ++n) {
        const bool counts = pins[n].role == DawRole::Parameter || pins[n].role == DawRole::ModulatedInput;
        if (n == pin) return counts ? index : -1;
        index += counts;
    }
    return -1;
}

template <int N>
constexpr int stateIndexOf(const DawPin (&pins)[N], int pin)
{
    int index = 0;
    for (int n = 0; n < N; ++n) {
        if (n == pin) return pins[n].role == DawRole::State ? index : -1;
        index += pins[n].role == DawRole::State;
    }
    return -1;
}

// The pin of the DAW's parameter `index`; -1 past the last.
template <int N>
constexpr int pinOfParameter(const DawPin (&pins)[N], int index)
{
    for (int n = 0; n < N; ++n) {
        if (parameterIndexOf(pins, n) == index && index >= 0) return n;
    }
    return -1;
}

template <int N>
constexpr int pinOfState(const DawPin (&pins)[N], int index)
{
    for (int n = 0; n < N; ++n) {
        if (stateIndexOf(pins, n) == index && index >= 0) return n;
    }
    return -1;
}

}  // namespace adapter
