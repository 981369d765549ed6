// Prints Velmora's factory presets, one a line, for scripts/presets.sh, which makes the
// envelope files and pictures from them: the file stem, then NAME=VALUE pins as modhost
// takes them, separated by tabs, and last a "Horiz Zoom" that shows the whole envelope
// in the picture.
#include <cstdio>
#include <string>

#include "envelope_record.h"
#include "node_text.h"
#include "pins.h"
#include "preset_files.h"
#include "velmora/presets.h"

namespace {

// The zoom that puts the end node at 85 % of the width, the sustain gap (30 % of the
// width at any zoom) included. The editor's own fit leaves room for the gap only at small
// end times, and a long envelope's end would fall outside the picture.
float viewZoom(const adapter::DawPreset& preset)
{
    std::array<velmora::EnvelopeNode, velmora::kNodes> nodes = velmora::EnvelopeRecord::initial().node;
    int sustain = velmora::kNoSustain, end = velmora::kStages - 1;
    for (int k = 0; k < preset.count; ++k) {
        const adapter::PresetValue& value = preset.values[k];
        if (value.pin == velmora::kPinNodes) velmora::readNodeText(value.text, nodes);
        if (value.pin == velmora::kPinSustainSeg) sustain = static_cast<int>(value.number);
        if (value.pin == velmora::kPinEndSeg) end = static_cast<int>(value.number);
    }
    const float end_time = nodes[static_cast<size_t>(velmora::endNodeIndex(static_cast<int16_t>(end)))].x;
    const float gap_percent = sustain < end ? 30.0f : 0.0f;
    return end_time > 0.0f ? (85.0f - gap_percent) / end_time : 1.0f;
}

}  // namespace

int main()
{
    for (const adapter::DawPreset& preset : velmora::kPresets) {
        std::string line = presets::stemOf(preset.name);
        for (int k = 0; k < preset.count; ++k) {
            const adapter::PresetValue& value = preset.values[k];
            line += '\t';
            line += velmora::kPinRows[value.pin].name;
            line += '=';
            line += value.text ? std::string(value.text) : std::to_string(static_cast<int>(value.number));
        }
        if (std::printf("%s\tHoriz Zoom=%.6g\n", line.c_str(), static_cast<double>(viewZoom(preset))) < 0) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
