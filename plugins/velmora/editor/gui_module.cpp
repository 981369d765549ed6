#include "velmora/editor/gui_module.h"

#include <cmath>
#include <cstring>

#include "velmora/editor/node_text.h"

namespace velmora {
namespace {

constexpr int32_t kTailStep = 60;

int32_t channelSum(int32_t rgb) { return (rgb & 0xFF) + ((rgb >> 8) & 0xFF) + ((rgb >> 16) & 0xFF); }

// A view value the host hands over that would put NaN or infinity into the mapping.
bool usableZoom(float zoom) { return std::isfinite(zoom) && zoom > 0.0f; }

}  // namespace

int32_t tailColour(int32_t bkgd_rgb, int32_t line_rgb, int32_t previous)
{
    if (bkgd_rgb < 0) return previous;
    const bool darken = channelSum(bkgd_rgb) > channelSum(line_rgb);
    int32_t tail = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int32_t c = (bkgd_rgb >> shift) & 0xFF;
        if (darken)
            c = c <= kTailStep ? 0 : c - kTailStep;
        else
            c = (c + kTailStep) % 256;
        tail |= c << shift;
    }
    return tail;
}

GuiModule::GuiModule(void* host_handle, HostCallback callback)
    : SEGUI_base(callback, host_handle), envelope(EnvelopeRecord::initial())
{
    file_title.fill('\0');
    file_path.fill('\0');
    makeConstructionRequests();
}

GuiModule::~GuiModule() = default;

ViewMapping GuiModule::mapping(int32_t width_px, int32_t height_px) const
{
    return ViewMapping(width_px, height_px, horiz_zoom, horiz_scroll, envelope.sustain_stage);
}

void GuiModule::initialise(bool restored)
{
    if (!restored) {
        pinHandle(kPinSustainSeg).setInt(envelope.sustain_stage);
        pinHandle(kPinEndSeg).setInt(envelope.end_stage);
        pinHandle(kPinInvert).setInt(envelope.invert);
        pinHandle(kPinAmpMod).setInt(envelope.amp_mod);
        pinHandle(kPinFileName).setText(kDefaultFileName);
        pinHandle(kPinFileName).setListText(kFileExtension);
        pinHandle(kPinBkgdRgb).setInt(bkgd_rgb);
        pinHandle(kPinTextRgb).setInt(text_rgb);
        pinHandle(kPinLineRgb).setInt(line_rgb);
        pinHandle(kPinNodeRgb).setInt(node_rgb);
        pinHandle(kPinHorizZoom).setFloat(horiz_zoom);
        pinHandle(kPinHorizScroll).setFloat(horiz_scroll);
    }
    readColourPins();
    envelope.sustain_stage = pinInt16(kPinSustainSeg);
    pinHandle(kPinEndSeg).setListText(kEndSegList);
    envelope.end_stage = pinInt16(kPinEndSeg);
    pinHandle(kPinSustainSeg).setListText(kSustainSegList);
    envelope.invert = pinInt16(kPinInvert);
    envelope.amp_mod = pinInt16(kPinAmpMod);
    bkgd_rgb = pinInt(kPinBkgdRgb);
    text_rgb = pinInt(kPinTextRgb);
    line_rgb = pinInt(kPinLineRgb);
    node_rgb = pinInt(kPinNodeRgb);
    // A restored zoom or scroll that cannot be used is mended as a host change would be.
    takeZoom(pinHandle(kPinHorizZoom).floatValue());
    takeScroll(pinHandle(kPinHorizScroll).floatValue());
    const std::string name = pinHandle(kPinFileName).text();
    if (!name.empty()) {
        file_name = name;
        resolvePath();
    } else {
        file_name.clear();
    }
    syncNodesFromPin();
}

void GuiModule::readColourPins()
{
    bkgd_rgb = pinInt(kPinBkgdRgb);
    line_rgb = pinInt(kPinLineRgb);
    text_rgb = pinInt(kPinTextRgb);
    node_rgb = pinInt(kPinNodeRgb);
    updateTailColour();
    requestRedraw();
}

void GuiModule::updateTailColour() { tail_rgb = tailColour(bkgd_rgb, line_rgb, tail_rgb); }

void GuiModule::takeZoom(float zoom)
{
    if (usableZoom(zoom)) {
        horiz_zoom = zoom;
        return;
    }
    // Zero, negative or not finite: the default zoom, and the pin says so too.
    horiz_zoom = 1.0f;
    pinHandle(kPinHorizZoom).setFloat(horiz_zoom);
}

void GuiModule::takeScroll(float scroll)
{
    if (std::isfinite(scroll)) {
        horiz_scroll = scroll;
        return;
    }
    // An infinite or NaN offset would leave no node on screen; start from the left.
    horiz_scroll = 0.0f;
    pinHandle(kPinHorizScroll).setFloat(horiz_scroll);
}

void GuiModule::pinChanged(const se::GuiPinHandle& pin)
{
    // Every pin named, no default: the compiler names a pin left out. A number outside
    // the table matches none.
    switch (static_cast<EnvelopePin>(pin.index())) {
    case kPinSustainSeg:
        envelope.sustain_stage = static_cast<int16_t>(pin.intValue());
        requestRedraw();
        break;
    case kPinEndSeg:
        envelope.end_stage = static_cast<int16_t>(pin.intValue());
        regenerateParameters();
        requestRedraw();
        break;
    case kPinInvert: envelope.invert = static_cast<int16_t>(pin.intValue()); break;
    case kPinAmpMod: envelope.amp_mod = static_cast<int16_t>(pin.intValue()); break;
    case kPinNodes: syncNodesFromPin(); break;
    case kPinHorizZoom: takeZoom(pin.floatValue()); break;
    case kPinHorizScroll: takeScroll(pin.floatValue()); break;
    case kPinLoad:
        if (pin.intValue() == 0) {
            loadEnvelope();
            requestRedraw();
        }
        break;
    case kPinSave:
        if (pin.intValue() == 0) saveEnvelope();
        break;
    case kPinFileName: {
        const std::string name = pin.text();
        if (name != file_name) {
            file_name = name;
            resolvePath();
        }
        break;
    }
    case kPinBkgdRgb:
        bkgd_rgb = pin.intValue();
        updateTailColour();
        requestRedraw();
        break;
    case kPinTextRgb:
        text_rgb = pin.intValue();
        requestRedraw();
        break;
    case kPinLineRgb:
        line_rgb = pin.intValue();
        updateTailColour();
        requestRedraw();
        break;
    case kPinNodeRgb:
        node_rgb = pin.intValue();
        requestRedraw();
        break;
    // The audio side's own: the editor writes "EnvParams" and reads none of these.
    case kPinGate:
    case kPinEnvelopeOut:
    case kPinEnvParams:
    case kPinCount: break;
    }
}

void GuiModule::audioMessage(int32_t identifier, int32_t byte_count, const void* data)
{
    if (identifier != MessageOpen) return;
    // The rate is taken only from a message that really carries one.
    if (!data || byte_count < static_cast<int32_t>(sizeof(float))) return;
    float rate;
    std::memcpy(&rate, data, sizeof rate);
    if (std::isfinite(rate) && rate > 0.0f) sample_rate = rate;
}

void GuiModule::syncNodesFromPin()
{
    const std::string text = pinHandle(kPinNodes).text();
    if (text.empty()) {
        const std::string seed(kDefaultNodeText);
        pinHandle(kPinNodes).setText(seed.c_str());
        return;
    }
    if (sending_nodes) return;
    readNodes(pinHandle(kPinNodes).text());
    requestRedraw();
}

void GuiModule::readNodes(const std::string& text)
{
    if (readNodeText(text, envelope.node)) regenerateParameters();
}

// In a DAW the plug-in's glue replaces this text with its own, made from the same nodes at
// the host's rate (formats/velmora/velmora_plugin.cpp says why).
void GuiModule::regenerateParameters()
{
    const std::string text = writeParamsText(envelope.node, envelope.end_stage, sample_rate, &envelope.stage_level,
                                             &envelope.stage_rate);
    pinHandle(kPinEnvParams).setText(text.c_str());
}

void GuiModule::publishNodes()
{
    const std::string text = writeNodeText(envelope.node);
    // The patch keeps the nodes as this text holds them, five decimals; the editor keeps
    // them so too, so that the parameters it sends now are those an editor restored from
    // the patch sends, and the patch sounds the same after it is reopened.
    readNodeText(text, envelope.node);
    regenerateParameters();
    sending_nodes = true;
    pinHandle(kPinNodes).setText(text.c_str());
    sending_nodes = false;
}

}  // namespace velmora
