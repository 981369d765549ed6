// A plug-in's pins as one table of rows, and the one way a module describes a pin from
// its row: every field a row leaves empty stays zero in the record.
#pragma once

#include "framework/se_abi.h"

namespace se {

struct PinRow {
    const char* name;
    int32_t direction;           // PinInput, PinOutput, PinSetup
    int32_t data_type;           // PinAudio, PinEnum, ...
    int32_t flags;               // PinFlag bits
    const char* default_value;   // null: none declared
    const char* list;            // null: none declared
};

// The items of a comma-separated list: an empty item between two commas counts, a
// trailing comma ends the list without one; a null or empty list has none.
constexpr int32_t listItemCount(const char* list)
{
    if (!list || !*list) return 0;
    int32_t items = 1;
    for (const char* c = list; *c; ++c) items += *c == ',' && c[1] != '\0';
    return items;
}

// Fills a zero-filled record from the row and the module's variable for the pin.
inline void describePin(const PinRow& row, void* variable, PinProperties* properties)
{
    properties->variable = variable;
    properties->direction = row.direction;
    properties->data_type = row.data_type;
    properties->name = row.name;
    properties->default_value = row.default_value;
    properties->list = row.list;
    properties->flags = row.flags;
}

// A pin of the editor alone: the audio module of the newer generation holds no slot for it.
inline bool isEditorOnlyPin(int32_t flags) { return (flags & PinFlagEditorPin) && !(flags & PinFlagAlsoAudio); }

}  // namespace se
