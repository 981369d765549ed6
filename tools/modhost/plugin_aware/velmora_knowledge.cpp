// What the host knows of Velmora: its "drag node" gesture, what a window's title shows
// of its stage pins and view, and finite node texts for the validator to put on its
// node pin. Added to the host's table while the program starts.
#include <cstdio>
#include <string>

#include "modhost/plugin_knowledge.h"
#include "plugin_aware/velmora_gestures.h"
#include "velmora/dsp/params_text.h"
#include "velmora/dsp/stage_index.h"
#include "velmora/pins.h"

namespace modhost::velmora {
namespace {

using ::velmora::kPinRows;

// A pin's value as the title shows it: a float with two decimals, a stage number as the
// 16-bit value the editor reads; "-" when the library has no such pin.
std::string valueText(const EditorInstance& editor, ::velmora::EnvelopePin which)
{
    const int pin = editor.findPin(kPinRows[which].name);
    if (pin < 0) return "-";
    const PinInfo& info = editor.pins()[static_cast<size_t>(pin)];
    const PinValue& value = editor.pinValue(pin);
    char text[64];
    if (info.data_type == PinFloat)
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value.real));
    else
        std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int16_t>(value.integer)));
    return text;
}

// The stage pins as the user counts them: stage n + 1, and the sustain stage one past
// the last as none.
std::string title(const EditorInstance& editor)
{
    const std::string end = valueText(editor, ::velmora::kPinEndSeg);
    const std::string sustain = valueText(editor, ::velmora::kPinSustainSeg);
    auto oneBased = [](const std::string& v) { return v == "-" ? v : std::to_string(std::stoi(v) + 1); };
    std::string text;
    if (end != "-") text += " | stages " + oneBased(end);
    if (sustain != "-")
        text += " | sustain " + (sustain == std::to_string(::velmora::kNoSustain) ? std::string("none") : oneBased(sustain));
    text += " | zoom " + valueText(editor, ::velmora::kPinHorizZoom) + ", scroll " +
            valueText(editor, ::velmora::kPinHorizScroll);
    return text;
}

// Nine nodes at rising times, some far apart, at levels a little beyond the editor's
// range on either side.
std::string finiteNodeText(Random& random)
{
    std::string text;
    double x = 0.0;
    for (int k = 0; k < ::velmora::kNodes; ++k) {
        char group[64];
        std::snprintf(group, sizeof group, "(%.5f,%.5f)", x, random.unit() * 20.0 - 5.0);
        text += group;
        x += random.unit() * (random.chance(8) ? 1000.0 : 2.0);
    }
    return text;
}

const PluginKnowledge kVelmora{
    "Velmora/Tarrow 1.0+",
    {{"drag", "drag node", dragNode}},
    title,
    {{kPinRows[::velmora::kPinNodes].name, finiteNodeText}},
};

[[maybe_unused]] const bool kAdded = (addPluginKnowledge(kVelmora), true);

}  // namespace
}  // namespace modhost::velmora
