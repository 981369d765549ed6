// The editor of Velmora: the envelope as nine draggable nodes, kept in step with the
// pins the host stores with the patch. It reaches the audio module only through them.
#pragma once

#include <array>
#include <string>

#include "bounded_text.h"
#include "envelope_record.h"
#include "se_gui_base.h"
#include "view_mapping.h"

namespace velmora {

// Pins of the plug-in, as the editor addresses them.
enum EditorPin : int32_t {
    kPinSustainSeg = 1,
    kPinEndSeg = 2,
    kPinInvert = 3,
    kPinAmpMod = 4,
    kPinEnvParams = 6,
    kPinNodes = 7,
    kPinHorizZoom = 8,
    kPinHorizScroll = 9,
    kPinLoad = 10,
    kPinSave = 11,
    kPinFileName = 12,
    kPinBkgdRgb = 13,
    kPinTextRgb = 14,
    kPinLineRgb = 15,
    kPinNodeRgb = 16
};

inline constexpr char kEndSegList[] = "1=0,2=1,3=2,4=3,5=4,6=5,7=6,8=7";
inline constexpr char kSustainSegList[] = "1=0,2=1,3=2,4=3,5=4,6=5,7=6,None=8";
inline constexpr char kDefaultFileName[] = "Envelope001.tr8";
inline constexpr char kFileExtension[] = "tr8";
inline constexpr size_t kFileTitleChars = 260;
inline constexpr size_t kFilePathChars = 300;

// The tail colour: the background moved 60 steps per channel toward the line
// colour's brightness; a negative background leaves `previous`.
int32_t tailColour(int32_t bkgd_rgb, int32_t line_rgb, int32_t previous);

class GuiModule : public se::SEGUI_base {
public:
    GuiModule(void* host_handle, HostCallback callback);
    ~GuiModule() override;

    void initialise(bool restored) override;
    void mouseDown(const WindowInfo* window, int32_t flags, se::Point point) override;
    void mouseUp(const WindowInfo* window, int32_t flags, se::Point point) override;
    void mouseMove(const WindowInfo* window, int32_t flags, se::Point point) override;
    void audioMessage(int32_t identifier, int32_t byte_count, const void* data) override;
    void pinChanged(const se::GuiPinHandle& pin) override;

    // The node mapping for a drawing area, at the present zoom, scroll and sustain stage.
    ViewMapping mapping(int32_t width_px, int32_t height_px) const;

    const EnvelopeRecord& envelope() const { return m_envelope; }
    float sampleRate() const { return m_sampleRate; }
    int32_t heldNode() const { return m_heldNode; }
    float horizZoom() const { return m_horizZoom; }
    float horizScroll() const { return m_horizScroll; }
    int32_t tailRgb() const { return m_tailRgb; }
    std::string_view filePath() const { return textOf(m_filePath); }

private:
    // Node text -> nodes (regenerating the parameters when it is well formed).
    void readNodes(const std::string& text);
    // Parameters, then the node text under the sending-nodes guard.
    void publishNodes();
    // The parameter text from the nodes, the end stage and the last known sample rate.
    void regenerateParameters();
    void syncNodesFromPin();
    void readColourPins();
    void updateTailColour();
    // Keeps file_path the full path of file_name, as the host resolves it.
    void resolvePath();
    void takeZoom(float zoom);
    void takeScroll(float scroll);
    // Envelope files arrive with the file layer; until then the buttons do nothing.
    void loadEnvelope();
    void saveEnvelope();

    void nodeDrag(const WindowInfo& window, int32_t flags, se::Point point);
    void labelDrag(se::Point point);
    void viewDrag(int32_t flags, se::Point point);
    void resetView();
    void fitView();

    int32_t pinInt(int32_t pin) { return pinHandle(pin).intValue(); }
    int16_t pinInt16(int32_t pin) { return static_cast<int16_t>(pinHandle(pin).intValue()); }

    EnvelopeRecord m_envelope;
    std::string m_fileName;                        // copy of pin "File Name"
    std::array<char, kFileTitleChars> m_fileTitle;  // name without folder
    std::array<char, kFilePathChars> m_filePath;    // full path; empty until resolved
    float m_sampleRate = 44100.0f;                 // Hz, for the parameter text
    int32_t m_heldNode = -1;     // 1 to 8 while a node is dragged
    int32_t m_labelDrag = -1;    // 0 stage digit, 1 sustain digit
    int32_t m_labelSteps = 0;    // steps of the label drag already applied
    int32_t m_lastMouseX = 0, m_lastMouseY = 0;  // drag reference point
    int32_t m_lastUpX = 0, m_lastUpY = 0;        // last release that triggered nothing
    int32_t m_downX = 0, m_downY = 0;            // last press
    int32_t m_cachedWidth = 100, m_cachedHeight = 100;  // area of the last node drag
    float m_yUnitsPerPixel = 1.0f, m_xUnitsPerPixel = 1.0f;
    float m_horizZoom = 1.0f;
    float m_horizScroll = 0.0f;  // pixels
    bool m_sendingNodes = false;
    int32_t m_textRgb = 0xFFFFFF;
    int32_t m_bkgdRgb = 0x272727;
    int32_t m_lineRgb = 0xFFD200;
    int32_t m_tailRgb = 0xFFE6C8;
    int32_t m_nodeRgb = 0xFFFFFF;
};

}  // namespace velmora
