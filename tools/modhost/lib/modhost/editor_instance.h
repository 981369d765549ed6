// The editor of a module, created beside its audio module and driven the way a host
// drives it: one pin store shared with the audio module, every editor write echoed
// back to the editor at once, shared pins forwarded to the audio module, the audio
// module's messages delivered, and every editor request served.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/host/editor_panel.h"
#include "framework/host/requests.h"
#include "framework/host/stored_pins.h"
#include "modhost/module_instance.h"
#include "platform/drawing.h"

namespace modhost {

// One request the editor made through its callback, as the host saw it.
struct EditorRequest {
    int32_t opcode;
    int32_t index;
    int32_t value;
    float opt;
    std::string text;  // the text of opcodes 6 and 16; the resolved name of opcode 24
};

// What an editor's request asks for, by its number: "set pin text", "redraw", ...
const char* editorRequestName(int32_t opcode);

// The panel an editor paints on, as every host of the editor readies it.
using se::host::kPanelColour;
using se::host::surfaceHeight;
using se::host::surfaceWidth;
inline void preparePanel(const platform::SurfaceOwner& surface)
{
    se::host::preparePanel(surface.dc(), surface.width(), surface.height());
}

class EditorInstance : public HostObject, private se::host::StoredPinServices {
public:
    // Creates the editor (makeModule index 0, type 2) beside `audio`; the library and
    // `audio` must outlive it. Messages the audio module already sent are delivered at once.
    static std::unique_ptr<EditorInstance> create(const PluginLibrary& library, ModuleInstance& audio,
                                                  std::string* error);
    ~EditorInstance() override;

    // Editor dispatcher opcode 0: restored for a patch whose pin values are kept. The
    // audio module's messages reach the editor only from here on, as a host that keeps
    // the order of the lifecycle delivers them; those sent before follow at once.
    void initialise(bool restored);

    // The drawing area handed with mouse (and paint) calls.
    void setWindowSize(int32_t width_px, int32_t height_px);
    const WindowInfo& window() const { return m_window; }
    // Editor dispatcher opcode 2: the editor paints on `dc` (a surface of surfaceWidth by
    // surfaceHeight) within the window's WindowInfo. The view counts as painted afterwards.
    void paint(platform::DeviceContext dc);
    // A surface of surfaceWidth by surfaceHeight, readied as the host's panel
    // (preparePanel) and painted by the editor; nullptr for an empty drawing area or when
    // no surface of that size can be made.
    std::unique_ptr<platform::SurfaceOwner> paintPicture();
    // True from a redraw request (and from creation) until the next paint.
    bool needsPaint() const { return m_needsPaint; }
    void mouseDown(int32_t x, int32_t y, int32_t flags);
    void mouseMove(int32_t x, int32_t y, int32_t flags);
    void mouseUp(int32_t x, int32_t y, int32_t flags);
    // Editor dispatcher opcode 6 with any payload, as an audio module might send it.
    void sendMessage(int32_t identifier, int32_t byte_count, const void* data);

    const PluginLibrary& library() const { return m_library; }
    const std::vector<PinInfo>& pins() const { return m_audio.pins(); }
    int findPin(std::string_view name) const { return m_audio.findPin(name); }
    const PinValue& pinValue(int declared) const { return m_audio.pinValue(declared); }
    // A change made on the host's side (the panel, a patch load): stored, forwarded to
    // the audio module when it shares the pin, and reported to the editor.
    void setPinValue(int declared, const PinValue& value);
    // Stores a value without telling the editor: a restored patch before initialise.
    void restorePinValue(int declared, const PinValue& value);

    // Whether stored values of these pins restore the editor: they hold every pin that
    // only the editor uses (its own state, which a host keeps with every patch it saves).
    // A patch written by hand that leaves some out was never saved from an editor; its
    // editor starts as new, with its defaults in the pins, and the values it holds are
    // applied after.
    bool restoresFrom(const std::vector<int>& declared) const;

    int64_t redrawRequests() const { return m_redraws; }
    const std::vector<EditorRequest>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    bool mouseCaptured() const { return se::host::EditorServices::mouseCaptured(); }
    // Relative file names the editor asks about (request 24) resolve against this
    // folder, the patch file's; by default against the working folder.
    void setFileDirectory(std::string directory) { m_fileDirectory = std::move(directory); }

    // A host that answers some requests its own way (a hostile host for the
    // validator): asked first, and an answer it gives replaces the host's own service.
    using RequestFilter =
        std::function<std::optional<se_answer>(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)>;
    void setRequestFilter(RequestFilter filter) { m_requestFilter = std::move(filter); }

    EditorRecord* record() const { return m_record; }
    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                       float opt = 0.0f);
    se_answer onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) override;

private:
    EditorInstance(const PluginLibrary& library, ModuleInstance& audio) : m_library(library), m_audio(audio) {}
    bool validPin(int32_t declared) const { return declared >= 0 && static_cast<size_t>(declared) < pins().size(); }
    void storeAndEcho(int declared, const PinValue& value);
    void deliver(const EditorMessage& message);
    void mouse(int32_t opcode, int32_t x, int32_t y, int32_t flags);

    // The editor's requests: redraws counted, pins kept in the audio module's store (a
    // new value echoed to the editor), names resolved in the patch's folder.
    void redrawRequested() override;
    int32_t pinDataType(int32_t pin) override;
    const PinValue& storedPin(int32_t pin) override { return pinValue(pin); }
    void editorWrote(int32_t pin, const PinValue& value, bool new_value) override;
    bool resolveFileName(se::host::FileNameBuffer& name) override;

    const PluginLibrary& m_library;
    ModuleInstance& m_audio;
    EditorRecord* m_record = nullptr;
    WindowInfo m_window{200, 100};
    std::vector<EditorRequest> m_requests;
    std::string m_resolvedName;  // what the last request 24 was answered, for its record
    int64_t m_redraws = 0;
    bool m_needsPaint = true;
    bool m_initialised = false;
    se::host::EchoGuard m_echo;
    std::string m_fileDirectory;
    RequestFilter m_requestFilter;
};

// Starts an editor from a patch's values of its non-audio pins, as restored or as new
// (restoresFrom), after its audio module opened.
void startEditor(EditorInstance& editor, const std::vector<std::pair<int, PinValue>>& values);

}  // namespace modhost
