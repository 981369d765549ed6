// Prints Velmora's factory presets that set an envelope, one a line, for scripts/presets.sh, which makes the
// envelope files and pictures from them: the file stem, then NAME=VALUE pins as modhost
// takes them, separated by tabs.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/velmora/preset_files/preset_files.h"
#include "formats/velmora/presets.h"
#include "velmora/pins.h"

namespace {

std::string valueText(const adapter::PresetValue& value)
{
    if (value.text) return value.text;
    if (velmora::kPinRows[value.pin].data_type != PinFloat) return std::to_string(static_cast<int>(value.number));
    // The fewest digits that read back as the same float.
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value.number));
        if (std::strtof(text, nullptr) == value.number) break;
    }
    return text;
}

}  // namespace

int main()
{
    for (const adapter::DawPreset& preset : velmora::kPresets) {
        if (preset.count == 0) continue;  // "Default": the editor's own new envelope
        std::string line = presets::stemOf(preset.name);
        for (int k = 0; k < preset.count; ++k) {
            const adapter::PresetValue& value = preset.values[k];
            line += '\t';
            line += velmora::kPinRows[value.pin].name;
            line += '=';
            line += valueText(value);
        }
        if (std::printf("%s\n", line.c_str()) < 0) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
