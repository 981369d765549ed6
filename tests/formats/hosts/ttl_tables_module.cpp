// The filter's tables, in a file of their own: each plug-in's info header defines the
// same macros.
#include MODULE_INFO_H
#include MODULE_DAW_PINS_H
#include MODULE_PRESETS_H

#include "ttl_tables.h"

hosts::PluginTables hosts::moduleTables()
{
    return {DISTRHO_PLUGIN_URI, "Module.lv2", biquad::kPinRows, biquad::kDawPins, biquad::kPinCount,
            biquad::kPresets, static_cast<int>(std::size(biquad::kPresets))};
}
