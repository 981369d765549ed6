// The editor of Velmora: the envelope as nine draggable nodes, kept in step with the
// pins the host stores with the patch. It reaches the audio module only through them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "framework/se_gui_base.h"
#include "platform/bounded_text.h"
#include "platform/drawing.h"
#include "velmora/editor/envelope_record.h"
#include "velmora/editor/view_mapping.h"
#include "velmora/pins.h"

namespace velmora {

inline constexpr char kEndSegList[] = "1=0,2=1,3=2,4=3,5=4,6=5,7=6,8=7";
inline constexpr char kSustainSegList[] = "1=0,2=1,3=2,4=3,5=4,6=5,7=6,None=8";
// "None" is the value that means no sustain stage.
static_assert(std::string_view(kSustainSegList).ends_with("None=8") && kNoSustain == 8);
inline constexpr char kDefaultFileName[] = "Envelope001.tr8";
inline constexpr char kFileExtension[] = "tr8";
inline constexpr size_t kFileTitleChars = 260;
inline constexpr size_t kFilePathChars = 300;

// The tail colour: the background moved 60 steps per channel toward the line
// colour's brightness; a negative background leaves `previous`.
int32_t tailColour(int32_t bkgd_rgb, int32_t line_rgb, int32_t previous);

// The states of a label drag (`label_drag`), and of no node held (`held_node`).
enum LabelDrag : int32_t { kNoLabelDrag = -1, kStageDigitDrag = 0, kSustainDigitDrag = 1 };
inline constexpr int32_t kNoNodeHeld = -1;

class GuiModule : public se::SEGUI_base {
public:
    GuiModule(void* host_handle, HostCallback callback);
    ~GuiModule() override;

    void initialise(bool restored) override;
    // Opcode 2, editor side: draws on the device context the host lends for this call
    // only; reads the editor's state and changes none of it.
    void paint(intptr_t device_context, const WindowInfo* window) override;
    void mouseDown(const WindowInfo* window, int32_t flags, se::Point point) override;
    void mouseUp(const WindowInfo* window, int32_t flags, se::Point point) override;
    void mouseMove(const WindowInfo* window, int32_t flags, se::Point point) override;
    void audioMessage(int32_t identifier, int32_t byte_count, const void* data) override;
    void pinChanged(const se::GuiPinHandle& pin) override;

    // The node mapping for a drawing area, at the present zoom, scroll and sustain stage.
    ViewMapping mapping(int32_t width_px, int32_t height_px) const;

    float sampleRate() const { return sample_rate; }
    int32_t heldNode() const { return held_node; }
    float horizZoom() const { return horiz_zoom; }
    float horizScroll() const { return horiz_scroll; }
    int32_t tailRgb() const { return tail_rgb; }
    std::string_view filePath() const { return platform::textIn(file_path); }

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
    // Envelope files (files.cpp). Load: the open dialog, then the file's nodes and stage
    // settings published to the pins, "Amp/Mod" kept. Save: the save dialog and the
    // file, asking again after an error until a file is written or a dialog cancelled.
    void loadEnvelope();
    void saveEnvelope();
    // Creates file_path and writes the record; false after showing why it failed.
    bool writeEnvelopeFile();

    // The whole paint, in its order; drawGrid is its axes, ticks and level labels.
    void paintView(platform::DeviceContext dc, const WindowInfo& window) const;
    void drawGrid(platform::DeviceContext dc, const WindowInfo& window) const;

    void nodeDrag(const WindowInfo& window, int32_t flags, se::Point point);
    void labelDrag(se::Point point);
    void viewDrag(int32_t flags, se::Point point);
    void resetView();
    void fitView();

    int32_t pinInt(int32_t pin) { return pinHandle(pin).intValue(); }
    int16_t pinInt16(int32_t pin) { return static_cast<int16_t>(pinHandle(pin).intValue()); }

    EnvelopeRecord envelope;
    std::string file_name;                            // copy of pin "File Name"
    std::array<char, kFileTitleChars> file_title;     // name without folder
    std::array<char, kFilePathChars> file_path;       // full path; empty until resolved
    float sample_rate = 44100.0f;                     // Hz, for the parameter text
    int32_t held_node = kNoNodeHeld;                  // 1 to 8 while a node is dragged
    int32_t label_drag = kNoLabelDrag;                // a LabelDrag
    int32_t label_steps = 0;                          // steps of the label drag already applied
    int32_t last_mouse_x = 0, last_mouse_y = 0;       // drag reference point
    int32_t last_up_x = 0, last_up_y = 0;             // last release that triggered nothing
    int32_t down_x = 0, down_y = 0;                   // last press
    int32_t cached_width = 100, cached_height = 100;  // area of the last node drag
    float y_units_per_pixel = 1.0f, x_units_per_pixel = 1.0f;
    float horiz_zoom = 1.0f;
    float horiz_scroll = 0.0f;                        // pixels
    bool sending_nodes = false;
    int32_t text_rgb = 0xFFFFFF;
    int32_t bkgd_rgb = 0x272727;
    int32_t line_rgb = 0xFFD200;
    int32_t tail_rgb = 0xFFE6C8;
    int32_t node_rgb = 0xFFFFFF;
};

}  // namespace velmora
