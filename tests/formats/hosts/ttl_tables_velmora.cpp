// Velmora's tables, in a file of their own: each plug-in's info header defines the same
// macros.
#include VELMORA_INFO_H
#include VELMORA_DAW_PINS_H
#include VELMORA_PRESETS_H

#include "ttl_tables.h"

hosts::PluginTables hosts::velmoraTables()
{
    return {DISTRHO_PLUGIN_URI, "Velmora.lv2", velmora::kPinRows, velmora::kDawPins, velmora::kPinCount,
            velmora::kPresets, static_cast<int>(std::size(velmora::kPresets))};
}
