// A plug-in's editor as a DAW plug-in's UI sees it: the editor object driven through its
// own dispatcher, as the modular host drives it, with the host's pin store kept here.
// Every pin the editor writes is stored, echoed to the editor and told to the DAW side
// (a parameter change for a Parameter pin, a state change for a State pin); every change
// from the DAW becomes a stored value and a pin-change call. Paint fills a surface of the
// portable drawing layer and hands back its pixels. Nothing here knows a UI toolkit.
//
// [editor] Everything runs on the DAW's UI thread, one call at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/adapter/daw_pins.h"
#include "formats/editor_host/deferred_dialogs.h"
#include "framework/host/editor_panel.h"
#include "framework/host/requests.h"
#include "framework/host/stored_pins.h"
#include "framework/se_abi.h"
#include "platform/drawing.h"

namespace daw_ui {

// What the host needs of a plug-in's editor.
struct EditorPlugin {
    std::span<const se::PinRow> rows;      // the plug-in's one pin table, declared order
    std::span<const adapter::DawPin> pins;  // how a DAW sees each row, the same order
    // Makes the editor record (se::makeEditorOf<Editor>); null without memory.
    void* (*make)(HostCallback callback, void* host_handle) = nullptr;
    // The editor's file buttons and the pin of the file they use; -1 for none.
    int load_pin = -1;
    int save_pin = -1;
    int file_name_pin = -1;
};

// The DAW's side of the UI: what the editor asks of it. Called inside editor calls.
class DawSide {
public:
    virtual ~DawSide() = default;
    // The editor set a pin the DAW sees: parameter `index` (plain value) or state `key`.
    virtual void parameterEdited(uint32_t index, float value) = 0;
    virtual void stateEdited(const char* key, const char* text) = 0;
    virtual void redrawRequested() = 0;
    // Opens the DAW's file browser, which answers later (EditorHost::fileChosen); false
    // when none could be opened. `proposed` is the path the editor's dialog offers.
    virtual bool browseForFile(platform::FileDialogKind kind, std::string_view proposed) = 0;
    // A message box of the editor: an error the user must see.
    virtual void showMessage(std::string_view text, std::string_view caption) = 0;
};

// One pin as the host stores it.
using se::host::StoredPin;

// The picture of one paint: rows of width * 4 bytes, B, G, R, 0 per pixel, top down.
struct Picture {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

class EditorHost : private se::host::StoredPinServices {
public:
    // Makes the editor, tells it the sample rate as the audio module's "open" message
    // does, and starts it as new. The DAW's values follow as host changes; the defaults
    // the new editor writes meanwhile are not told to the DAW, so a restored session is
    // never overwritten. `plugin` and `daw` must outlive the host.
    EditorHost(const EditorPlugin& plugin, DawSide& daw, WindowInfo area, float sample_rate_hz);
    ~EditorHost();  // closes the editor
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // False when the editor could not be made or the tables do not match; every other
    // call then does nothing.
    bool valid() const { return m_record != nullptr; }

    // The editor painted on the host's panel; empty pixels when no surface could be made.
    Picture paint();

    // Mouse calls in drawing-area pixels, flags of MouseFlag bits.
    void mouseDown(int32_t x, int32_t y, int32_t flags);
    void mouseMove(int32_t x, int32_t y, int32_t flags);
    void mouseUp(int32_t x, int32_t y, int32_t flags);
    bool mouseCaptured() const { return se::host::EditorServices::mouseCaptured(); }

    // Changes from the DAW. A value the store already holds is no change and is not
    // reported; an index, key or pin the plug-in does not have is ignored.
    void setParameter(uint32_t index, float value);
    void setState(std::string_view key, std::string_view text);
    // A new rate: the "open" message again, then every State pin reported anew, so the
    // editor works out again what it derives from the rate.
    void setSampleRate(float sample_rate_hz);
    // A factory preset the DAW side has loaded: its values, every other pin at its
    // default (a text pin without a declared default empty).
    void applyPreset(const adapter::DawPreset& preset);

    // Presses and releases an editor button (a Bool pin shown to no DAW): Load or Save.
    void pressButton(int pin);
    // The DAW's file browser answered: the path chosen, or null or empty when cancelled.
    // A choice sets the file pin to the file's name, its folder becomes the one relative
    // names resolve in, and the button that asked is pressed again with the dialog
    // answering that path. Relative names resolve in the user's home until a file is chosen.
    void fileChosen(const char* path);

    int pinCount() const { return static_cast<int>(m_store.size()); }
    const StoredPin& pin(int declared) const;
    int findPin(std::string_view name) const;

private:
    static se_answer SE_CALL onCall(void* record, int32_t opcode, int32_t index, int32_t value, void* pointer,
                                    float opt);
    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                       float opt = 0.0f);
    bool validPin(int32_t declared) const { return declared >= 0 && declared < pinCount(); }
    int32_t dataType(int declared) const { return m_plugin.rows[static_cast<size_t>(declared)].data_type; }
    // A write by the editor: stored, told to the DAW when it changed a pin the DAW sees,
    // and echoed to the editor.
    void editorWrite(int declared, const StoredPin& value);
    // A change from the DAW (or the host itself): stored and echoed.
    void hostWrite(int declared, const StoredPin& value);
    void echo(int declared);
    void tellDaw(int declared);
    // The DAW's number of a Parameter or ModulatedInput pin among its parameters.
    int parameterIndex(int declared) const;
    void sendRate(float sample_rate_hz);

    // The editor's requests: redraws and writes told to the DAW, pins kept in the store
    // here, names resolved in the folder of the last file chosen.
    void redrawRequested() override { m_daw.redrawRequested(); }
    int32_t pinDataType(int32_t pin) override { return validPin(pin) ? dataType(pin) : -1; }
    const StoredPin& storedPin(int32_t pin) override { return m_store[static_cast<size_t>(pin)]; }
    void editorWrote(int32_t pin, const StoredPin& value, bool new_value) override;
    bool resolveFileName(se::host::FileNameBuffer& name) override;

    const EditorPlugin& m_plugin;
    DawSide& m_daw;
    WindowInfo m_area;
    EditorRecord* m_record = nullptr;
    std::vector<StoredPin> m_store;
    std::unique_ptr<platform::SurfaceOwner> m_surface;
    DeferredDialogs m_dialogs;
    std::string m_fileDirectory;
    bool m_telling = false;  // false while the new editor writes its defaults
    se::host::EchoGuard m_echo;
    int m_callDepth = 0;  // editor calls in progress, nested ones included
};

}  // namespace daw_ui
