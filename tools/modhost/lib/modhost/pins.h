// What the host knows of each declared pin, and the values it keeps for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/host/stored_pins.h"
#include "framework/se_abi.h"

namespace modhost {

struct PinInfo {
    int32_t declared = 0;   // declared pin number
    int32_t slot = -1;      // audio-module slot, -1 when the module holds no slot for it
    int32_t direction = 0;
    int32_t data_type = 0;
    int32_t flags = 0;
    std::string name;
    std::string default_value;
    bool has_default = false;
    std::string list;
    void* variable = nullptr;  // the module's variable, as declared
};

// A pin's stored value; which member counts follows the pin's data type.
using PinValue = se::host::StoredPin;

const char* dataTypeName(int32_t data_type);
const char* directionName(int32_t direction);

// Reads a value given on the command line or in a file for a pin of this type.
// Enum pins accept an item of their list ("Mod", "None") as well as a number.
std::optional<PinValue> parsePinValue(const PinInfo& pin, std::string_view text,
                                      std::string* error);

// The pin's declared default as a value.
PinValue defaultPinValue(const PinInfo& pin);

// Writes a stored value into the module variable the pin declared.
void writePinVariable(const PinInfo& pin, const PinValue& value);
// The value the module's own variable holds, for a pin that declares no default: the
// host keeps the module's value rather than writing one of its own.
PinValue readPinVariable(const PinInfo& pin);

// The value of an Enum list item: "Amp,Mod" counts from 0, "1=0,None=8" gives the number
// after "=".
std::optional<int32_t> enumItemValue(std::string_view list, std::string_view item);

int findPinByName(const std::vector<PinInfo>& pins, std::string_view name);

}  // namespace modhost
