// What each plug-in's LV2 bundle must say, from the tables the plug-in is built from:
// its pin rows, its DAW pin table and its factory presets.
#pragma once

#include <string>

#include "formats/adapter/daw_pins.h"

namespace hosts {

struct PluginTables {
    const char* uri;
    const char* bundle;  // the bundle's folder name
    const se::PinRow* rows;
    const adapter::DawPin* pins;
    int pin_count;
    const adapter::DawPreset* presets;
    int preset_count;
};

PluginTables velmoraTables();
PluginTables moduleTables();

}  // namespace hosts
