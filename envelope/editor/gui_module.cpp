/*
 * Keeps the editor's envelope, view and colours in step with the host's pins. initialise() fills
 * the pins of a new instance and then reads its state back from them; later changes arrive through
 * pinChanged(). Node text from the pin passes through syncNodesFromPin() and readNodes() and ends
 * in new parameter text. Edits made in the editor leave through publishNodes(), whose flag keeps
 * the editor from reading its own text back.
 */
#include "gui_module.h"

#include <cmath>
#include <cstring>

#include "node_text.h"
#include "platform/ansi_text.h"

namespace velmora {
namespace {

constexpr int32_t kTailStep = 60;

// Adds the three low bytes as a rough brightness, so channel order does not matter: 0xFFD200 gives
// 255 + 210 + 0 = 465.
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
    : SEGUI_base(callback, host_handle), m_envelope(EnvelopeRecord::initial())
{
    // The arrays have no initialiser of their own; zeroing them makes filePath() read as empty
    // until resolvePath() has run.
    m_fileTitle.fill('\0');
    m_filePath.fill('\0');
    callHost(HostSampleClock, 100, 60);
    callHost(HostEditorInit4, 1);
}

GuiModule::~GuiModule() = default;

// Built afresh on each call, so a change of zoom, scroll or sustain stage needs no cached mapping
// to be refreshed.
ViewMapping GuiModule::mapping(int32_t width_px, int32_t height_px) const
{
    return ViewMapping(width_px, height_px, m_horizZoom, m_horizScroll, m_envelope.sustain_stage);
}

void GuiModule::initialise(bool restored)
{
    // The reads further down take their values from the pins in both cases, so a new instance must
    // first write its defaults there. A restored one skips this, or it would overwrite the stored
    // patch.
    if (!restored) {
        pinHandle(kPinSustainSeg).setInt(m_envelope.sustain_stage);
        pinHandle(kPinEndSeg).setInt(m_envelope.end_stage);
        pinHandle(kPinInvert).setInt(m_envelope.invert);
        pinHandle(kPinAmpMod).setInt(m_envelope.amp_mod);
        pinHandle(kPinFileName).setText(kDefaultFileName);
        pinHandle(kPinFileName).setListText(kFileExtension);
        pinHandle(kPinBkgdRgb).setInt(m_bkgdRgb);
        pinHandle(kPinTextRgb).setInt(m_textRgb);
        pinHandle(kPinLineRgb).setInt(m_lineRgb);
        pinHandle(kPinNodeRgb).setInt(m_nodeRgb);
        pinHandle(kPinHorizZoom).setFloat(m_horizZoom);
        pinHandle(kPinHorizScroll).setFloat(m_horizScroll);
    }
    readColourPins();
    m_envelope.sustain_stage = pinInt16(kPinSustainSeg);
    pinHandle(kPinEndSeg).setListText(kEndSegList);
    m_envelope.end_stage = pinInt16(kPinEndSeg);
    pinHandle(kPinSustainSeg).setListText(kSustainSegList);
    m_envelope.invert = pinInt16(kPinInvert);
    m_envelope.amp_mod = pinInt16(kPinAmpMod);
    m_bkgdRgb = pinInt(kPinBkgdRgb);
    m_textRgb = pinInt(kPinTextRgb);
    m_lineRgb = pinInt(kPinLineRgb);
    m_nodeRgb = pinInt(kPinNodeRgb);
    // A restored zoom or scroll that cannot be used is mended as a host change would be.
    takeZoom(pinHandle(kPinHorizZoom).floatValue());
    takeScroll(pinHandle(kPinHorizScroll).floatValue());
    const std::string name = pinHandle(kPinFileName).text();
    if (!name.empty()) {
        m_fileName = name;
        resolvePath();
    } else {
        m_fileName.clear();
    }
    // Comes after the end stage has been read, because well-formed node text rebuilds the
    // parameter text from it.
    syncNodesFromPin();
}

void GuiModule::readColourPins()
{
    m_bkgdRgb = pinInt(kPinBkgdRgb);
    m_lineRgb = pinInt(kPinLineRgb);
    m_textRgb = pinInt(kPinTextRgb);
    m_nodeRgb = pinInt(kPinNodeRgb);
    updateTailColour();
    requestRedraw();
}

// Passes the present tail as the fallback, so a negative background keeps the colour already in
// use.
void GuiModule::updateTailColour() { m_tailRgb = tailColour(m_bkgdRgb, m_lineRgb, m_tailRgb); }

// Keeps the zoom finite and above zero, which nodeDrag() relies on when it divides by it.
void GuiModule::takeZoom(float zoom)
{
    if (usableZoom(zoom)) {
        m_horizZoom = zoom;
        return;
    }
    // Zero, negative or not finite: the default zoom, and the pin says so too.
    m_horizZoom = 1.0f;
    pinHandle(kPinHorizZoom).setFloat(m_horizZoom);
}

// Accepts any finite offset, negative ones included; the clamp at 0 belongs to viewDrag() alone.
void GuiModule::takeScroll(float scroll)
{
    if (std::isfinite(scroll)) {
        m_horizScroll = scroll;
        return;
    }
    // An infinite or NaN offset would leave no node on screen; start from the left.
    m_horizScroll = 0.0f;
    pinHandle(kPinHorizScroll).setFloat(m_horizScroll);
}

void GuiModule::pinChanged(const se::GuiPinHandle& pin)
{
    switch (pin.index()) {
    case kPinSustainSeg:
        m_envelope.sustain_stage = static_cast<int16_t>(pin.intValue());
        requestRedraw();
        break;
    // The end stage is an input of the parameter text, so that text is rebuilt here; a sustain
    // change needs only a redraw.
    case kPinEndSeg:
        m_envelope.end_stage = static_cast<int16_t>(pin.intValue());
        regenerateParameters();
        requestRedraw();
        break;
    case kPinInvert: m_envelope.invert = static_cast<int16_t>(pin.intValue()); break;
    case kPinAmpMod: m_envelope.amp_mod = static_cast<int16_t>(pin.intValue()); break;
    case kPinNodes: syncNodesFromPin(); break;
    case kPinHorizZoom: takeZoom(pin.floatValue()); break;
    case kPinHorizScroll: takeScroll(pin.floatValue()); break;
    case kPinLoad:
        // The button acts when its pin reads 0; other values are ignored.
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
        // An unchanged name is not resolved again, which saves a call to the host.
        if (name != m_fileName) {
            m_fileName = name;
            resolvePath();
        }
        break;
    }
    case kPinBkgdRgb:
        m_bkgdRgb = pin.intValue();
        // The tail derives from the background and line colours, so these two cases recompute it
        // and the text and node colours do not.
        updateTailColour();
        requestRedraw();
        break;
    case kPinTextRgb:
        m_textRgb = pin.intValue();
        requestRedraw();
        break;
    case kPinLineRgb:
        m_lineRgb = pin.intValue();
        updateTailColour();
        requestRedraw();
        break;
    case kPinNodeRgb:
        m_nodeRgb = pin.intValue();
        requestRedraw();
        break;
    default: break;
    }
}

void GuiModule::audioMessage(int32_t identifier, int32_t byte_count, const void* data)
{
    if (identifier != MessageOpen) return;
    // The rate is taken only from a message that really carries one.
    if (!data || byte_count < static_cast<int32_t>(sizeof(float))) return;
    float rate;
    // Copied bytewise because nothing guarantees that the message data is aligned for a float.
    std::memcpy(&rate, data, sizeof rate);
    // A rate that is zero, negative or not finite leaves the last good one, 44100 Hz at first.
    if (std::isfinite(rate) && rate > 0.0f) m_sampleRate = rate;
}

void GuiModule::syncNodesFromPin()
{
    const std::string text = pinHandle(kPinNodes).text();
    if (text.empty()) {
        const std::string seed(kDefaultNodeText);
        pinHandle(kPinNodes).setText(seed.c_str());
        return;
    }
    // Set while publishNodes() writes the pin: the nodes already hold what the text says, so a
    // change reported during that write is not parsed again.
    if (m_sendingNodes) return;
    readNodes(pinHandle(kPinNodes).text());
    requestRedraw();
}

void GuiModule::readNodes(const std::string& text)
{
    // Text that fails to parse leaves the parameter pin as it was.
    if (readNodeText(text, m_envelope.node)) regenerateParameters();
}

void GuiModule::regenerateParameters()
{
    std::array<NodePoint, kNodes> points;
    for (size_t k = 0; k < points.size(); ++k) points[k] = {m_envelope.node[k].x, m_envelope.node[k].y};
    // Besides returning the text, the call is given the envelope's level and rate tables to fill,
    // so they are refreshed along with the pin.
    const std::string text = writeParamsText(points, m_envelope.end_stage, m_sampleRate, &m_envelope.stage_level,
                                             &m_envelope.stage_rate);
    pinHandle(kPinEnvParams).setText(text.c_str());
}

void GuiModule::publishNodes()
{
    const std::string text = writeNodeText(m_envelope.node);
    // Runs before the node text is sent, so the parameters on their pin already match the nodes
    // when that text goes out.
    regenerateParameters();
    m_sendingNodes = true;
    pinHandle(kPinNodes).setText(text.c_str());
    m_sendingNodes = false;
}

void GuiModule::resolvePath()
{
    // The title is cut to 259 characters plus a terminator, while m_fileName keeps the whole name
    // for the comparison in pinChanged().
    copyBounded(m_fileTitle, m_fileName);
    // The host may rewrite the name with the full path of the file to use.
    std::array<char16_t, kFilePathChars> wide{};
    platform::ansiToWide(textOf(m_fileTitle), wide.data(), wide.size());
    // The buffer serves both ways: it carries the title in, and the host may write up to the given
    // 300 units back into it.
    callHost(HostResolveFileName, 0, static_cast<int32_t>(wide.size()), wide.data());
    // Stops at the first zero, so the unused rest of the wide buffer never reaches the path; a
    // longer result is cut at 299 bytes.
    copyBounded(m_filePath, platform::wideToAnsi(wide.data(), wide.size()));
}

void GuiModule::loadEnvelope()
{
    // Reading envelope files comes with the file layer; the button does nothing yet.
}

void GuiModule::saveEnvelope()
{
    // Writing envelope files comes with the file layer; the button does nothing yet.
}

}  // namespace velmora
