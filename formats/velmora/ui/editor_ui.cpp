// Velmora's editor as the plug-in's UI in a DAW: DPF's DGL over Cairo shows the editor's
// own picture, painted by the portable rasterizer, at 1:1 (the window is the picture's
// size) or at an integer zoom for a HiDPI scale factor. Mouse events become the editor's
// mouse calls in drawing-area pixels; what the editor writes becomes parameter and state
// changes; what the DAW changes reaches the editor. The editor's Load and Save buttons
// are keys here (L or Ctrl+O, S or Ctrl+S), as the window holds the editor's area alone;
// their dialogs are DPF's file browser (where it cannot save, a save writes the file
// "File Name" names, never over another), and the editor's error messages go to the
// standard error and a line across the top of the window until the next click.
#include "DistrhoPluginInfo.h"

// A host may size its frame from these before the UI opens, so they should name the
// picture of the editor's 400 x 200 area; the window takes that size in any case.
#ifndef DISTRHO_UI_DEFAULT_WIDTH
#define DISTRHO_UI_DEFAULT_WIDTH 401
#define DISTRHO_UI_DEFAULT_HEIGHT 201
#endif
#if DISTRHO_UI_DEFAULT_WIDTH != 401 || DISTRHO_UI_DEFAULT_HEIGHT != 201
#warning "DISTRHO_UI_DEFAULT_WIDTH and DISTRHO_UI_DEFAULT_HEIGHT should be 401 and 201, the editor's picture"
#endif

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "DistrhoUI.hpp"
#include "formats/editor_host/cairo_picture.h"
#include "formats/editor_host/deferred_dialogs.h"
#include "formats/editor_host/editor_host.h"
#include "formats/velmora/pins.h"
#include "formats/velmora/presets.h"
#include "formats/velmora/ui/velmora_editor.h"

#if !DISTRHO_UI_USE_CAIRO
#error "the editor's UI draws with Cairo: DISTRHO_UI_USE_CAIRO must be 1"
#endif

START_NAMESPACE_DISTRHO

namespace {

constexpr WindowInfo kArea = daw_ui::kVelmoraArea;
constexpr uint kPictureWidth = static_cast<uint>(se::host::surfaceSide(kArea.width));
constexpr uint kPictureHeight = static_cast<uint>(se::host::surfaceSide(kArea.height));
constexpr double kMessageLinePx = 16.0;  // the error line's height at zoom 1

// Runs a DPF entry's work so that nothing thrown (no memory for a text) reaches the host.
template <class Work>
void guarded(Work&& work) noexcept
{
    try {
        work();
    } catch (...) {
    }
}

int32_t modifierFlags(uint mod)
{
    return ((mod & DGL_NAMESPACE::kModifierShift) ? MouseShift : 0) |
           ((mod & DGL_NAMESPACE::kModifierControl) ? MouseCtrl : 0);
}

int32_t buttonFlag(uint button)
{
    switch (button) {
    case DGL_NAMESPACE::kMouseButtonLeft: return MouseLeftButton;
    case DGL_NAMESPACE::kMouseButtonRight: return MouseRightButton;
    default: return 0;
    }
}

}  // namespace

class EditorUi : public UI, private daw_ui::DawSide {
public:
    EditorUi()
        : UI(kPictureWidth, kPictureHeight),
          m_plugin(daw_ui::velmoraEditor(velmora::kDawPins)),
          m_zoom(daw_ui::zoomFor(getScaleFactor())),
          m_host(m_plugin, *this, kArea, static_cast<float>(getSampleRate()))
    {
        if (m_zoom != 1) setSize(kPictureWidth * m_zoom, kPictureHeight * m_zoom);
    }

protected:
    // ---- the DAW's changes

    void parameterChanged(uint32_t index, float value) override
    {
        guarded([&] { m_host.setParameter(index, value); });
    }

#if DISTRHO_PLUGIN_WANT_PROGRAMS
    void programLoaded(uint32_t index) override
    {
        guarded([&] {
            if (index < std::size(velmora::kPresets)) m_host.applyPreset(velmora::kPresets[index]);
        });
    }
#endif

#if DISTRHO_PLUGIN_WANT_STATE
    void stateChanged(const char* key, const char* value) override
    {
        guarded([&] {
            if (key) m_host.setState(key, value ? value : "");
        });
    }
#endif

    void sampleRateChanged(double rate) override
    {
        guarded([&] { m_host.setSampleRate(static_cast<float>(rate)); });
    }

    void uiScaleFactorChanged(double scale) override
    {
        guarded([&] {
            const int zoom = daw_ui::zoomFor(scale);
            if (zoom == m_zoom) return;
            m_zoom = zoom;
            setSize(kPictureWidth * m_zoom, kPictureHeight * m_zoom);
            repaint();
        });
    }

#if DISTRHO_UI_FILE_BROWSER
    void uiFileBrowserSelected(const char* filename) override
    {
        guarded([&] { m_host.fileChosen(filename); });
    }
#endif

    // ---- drawing and input

    void onCairoDisplay(const CairoGraphicsContext& context) override
    {
        guarded([&] {
            cairo_t* cr = context.handle;
            if (!daw_ui::showPicture(cr, m_host.paint(), m_zoom)) {
                // No picture (no memory for a surface): the host's panel colour.
                cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
                cairo_paint(cr);
            }
            if (!m_message.empty()) showMessageLine(cr);
        });
    }

    bool onMouse(const MouseEvent& event) override
    {
        const int32_t button = buttonFlag(event.button);
        if (button == 0) return false;
        guarded([&] {
            const int32_t x = daw_ui::areaPixel(event.pos.getX(), m_zoom);
            const int32_t y = daw_ui::areaPixel(event.pos.getY(), m_zoom);
            if (event.press) {
                if (!m_message.empty()) {
                    m_message.clear();
                    repaint();
                }
                m_buttons |= button;
                m_host.mouseDown(x, y, modifierFlags(event.mod) | m_buttons);
            } else {
                m_buttons &= ~button;
                m_host.mouseUp(x, y, modifierFlags(event.mod) | m_buttons);
                if (m_buttons == 0) endGestures();
            }
        });
        return true;
    }

    bool onMotion(const MotionEvent& event) override
    {
        guarded([&] {
            m_host.mouseMove(daw_ui::areaPixel(event.pos.getX(), m_zoom), daw_ui::areaPixel(event.pos.getY(), m_zoom),
                             modifierFlags(event.mod) | m_buttons);
        });
        return true;
    }

    bool onKeyboard(const KeyboardEvent& event) override
    {
        if (!event.press) return false;
        const bool ctrl = (event.mod & DGL_NAMESPACE::kModifierControl) != 0;
        const uint key = event.key >= 'A' && event.key <= 'Z' ? event.key - 'A' + 'a' : event.key;
        int button = -1;
        if (key == 'l' || (ctrl && key == 'o')) button = m_plugin.load_pin;
        if (key == 's' || (ctrl && key == 's')) button = m_plugin.save_pin;
        if (button < 0) return false;
        guarded([&] { m_host.pressButton(button); });
        return true;
    }

private:
    // ---- what the editor asks of the DAW

    void parameterEdited(uint32_t index, float value) override
    {
        // A press is one gesture for the DAW's automation: begun at the first change,
        // ended when the last button comes up.
        if (m_buttons != 0) {
            if (std::find(m_touched.begin(), m_touched.end(), index) == m_touched.end()) {
                m_touched.push_back(index);
                editParameter(index, true);
            }
            setParameterValue(index, value);
            return;
        }
        editParameter(index, true);
        setParameterValue(index, value);
        editParameter(index, false);
    }

    void stateEdited(const char* key, const char* text) override
    {
#if DISTRHO_PLUGIN_WANT_STATE
        setState(key, text);
#else
        (void)key;
        (void)text;
#endif
    }

    void redrawRequested() override { repaint(); }

    bool browseForFile(platform::FileDialogKind kind, std::string_view proposed) override
    {
#if DISTRHO_UI_FILE_BROWSER
        const bool saving = kind == platform::FileDialogKind::Save;
        const std::string folder(daw_ui::folderOf(proposed));
        const std::string name(daw_ui::fileNameOf(proposed));
        FileBrowserOptions options;
        options.saving = saving;
        options.startDir = folder.empty() ? nullptr : folder.c_str();
        options.defaultName = name.empty() ? nullptr : name.c_str();
        options.title = saving ? "Save envelope" : "Load envelope";
        return openFileBrowser(options);
#else
        (void)kind;
        (void)proposed;
        std::fprintf(stderr, "Velmora: this build has no file browser for Load and Save\n");
        return false;
#endif
    }

    void showMessage(std::string_view text, std::string_view caption) override
    {
        // DPF offers no message box: the standard error, and a line over the picture. The
        // line shows printable ASCII alone, as a path's other bytes need not be UTF-8 and
        // Cairo stops drawing on a text that is not.
        std::string line = std::string(caption) + ": " + std::string(text);
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::fprintf(stderr, "Velmora: %s\n", line.c_str());
        for (char& c : line)
            if (c < 0x20 || c > 0x7E) c = '?';
        m_message = line;
        repaint();
    }

    void endGestures()
    {
        for (uint32_t index : m_touched) editParameter(index, false);
        m_touched.clear();
    }

    void showMessageLine(cairo_t* cr) const
    {
        const double height = kMessageLinePx * m_zoom;
        cairo_save(cr);
        cairo_rectangle(cr, 0.0, 0.0, getWidth(), height);
        cairo_set_source_rgb(cr, 0.55, 0.0, 0.0);
        cairo_fill(cr);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11.0 * m_zoom);
        cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
        cairo_move_to(cr, 4.0 * m_zoom, height - 4.0 * m_zoom);
        cairo_show_text(cr, m_message.c_str());
        cairo_restore(cr);
    }

    daw_ui::EditorPlugin m_plugin;
    int m_zoom = 1;
    int32_t m_buttons = 0;               // MouseFlag bits of the buttons held
    std::vector<uint32_t> m_touched;     // parameters changed during the present press
    std::string m_message;               // the editor's last error, shown until a click
    daw_ui::EditorHost m_host;           // last: the editor is made once the rest is ready
};

UI* createUI()
{
    try {
        return new EditorUi();
    } catch (...) {
        return nullptr;
    }
}

END_NAMESPACE_DISTRHO
