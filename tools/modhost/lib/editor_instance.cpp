/*
 * Creates a plug-in's editor beside its audio module, drives it through one record and answers
 * what it asks of the host. Calls go out through dispatch and requests come back through
 * onHostCall, possibly while a dispatch is still running. Pin values are stored in the audio
 * module, and the editor is told of a change separately. Messages from the audio side reach the
 * editor only once it is initialised, and painting and mouse calls hand over the window size set
 * beforehand.
 */
#include "modhost/editor_instance.h"

#include <algorithm>
#include <filesystem>

#include "modhost/files.h"

namespace modhost {

const char* editorRequestName(int32_t opcode)
{
    switch (opcode) {
    case EditorHostRedraw: return "redraw";
    case EditorHostConstruction3: return "construction request 3";
    case EditorHostConstruction4: return "construction request 4";
    case EditorHostSetPinText: return "set pin text";
    case EditorHostPinText: return "pin text";
    case EditorHostPinValue: return "pin value";
    case EditorHostSetPinValue: return "set pin value";
    case EditorHostSetPinListText: return "set pin list text";
    case EditorHostCaptureMouse: return "capture mouse";
    case EditorHostReleaseMouse: return "release mouse";
    case EditorHostIsMouseCaptured: return "is mouse captured";
    case EditorHostResolveFileName: return "resolve file name";
    default: return "unknown request";
    }
}

std::unique_ptr<EditorInstance> EditorInstance::create(const PluginLibrary& library, ModuleInstance& audio,
                                                       std::string* error)
{
    if (library.kind() != PluginKind::Module || !library.makeModule()) {
        if (error) *error = library.path() + " has no editor interface";
        return nullptr;
    }
    std::unique_ptr<EditorInstance> instance(new EditorInstance(library, audio));
    const bool made = instance->adopt(
        instance->m_record,
        [&](HostCallback callback, void* handle) { return library.makeModule()(0, MakeEditor, callback, handle); },
        [](const EditorRecord& r) { return r.magic == EditorRecordMagic && r.dispatcher && r.object; });
    if (!made) {
        if (error) *error = library.path() + ": makeModule did not answer an editor record";
        return nullptr;
    }
    // The sink holds a plain pointer to the editor, which is why the destructor takes the sink
    // away. A message that comes before initialisation is dropped here; initialise delivers what
    // editorMessages holds by then.
    EditorInstance* editor = instance.get();
    audio.setEditorSink([editor](const EditorMessage& message) {
        if (editor->m_initialised) editor->deliver(message);
    });
    return instance;
}

EditorInstance::~EditorInstance()
{
    // The sink goes first, so that no audio message reaches an editor that is closing. The audio
    // module must therefore outlive its editor.
    m_audio.setEditorSink(nullptr);
    dispatch(EditorClose);
}

se_answer EditorInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    return dispatchRecord(m_record, EditorClose, opcode, index, value, pointer, opt);
}

void EditorInstance::initialise(bool restored)
{
    // The flag is still false during the first of these calls, so a message the audio module sends
    // meanwhile is not passed on by the sink. A second call initialises the plug-in again but does
    // not repeat the messages.
    dispatch(EditorInitialise, restored ? 1 : 0);
    if (m_initialised) return;
    m_initialised = true;
    for (const EditorMessage& message : m_audio.editorMessages()) deliver(message);
}

void EditorInstance::deliver(const EditorMessage& message)
{
    sendMessage(message.identifier, static_cast<int32_t>(message.data.size()),
                message.data.empty() ? nullptr : message.data.data());
}

void EditorInstance::setWindowSize(int32_t width_px, int32_t height_px) { m_window = {width_px, height_px}; }

void EditorInstance::paint(platform::DeviceContext dc)
{
    // Cleared before the call, not after it: a redraw the plug-in requests while painting then
    // still asks for another paint.
    m_needsPaint = false;
    dispatch(EditorPaint, static_cast<int32_t>(dc), 0, &m_window);
}

std::unique_ptr<platform::SurfaceOwner> EditorInstance::paintPicture()
{
    // No picture is made until setWindowSize has given at least 1 by 1 pixel.
    if (m_window.width < 1 || m_window.height < 1) return nullptr;
    auto surface = std::make_unique<platform::SurfaceOwner>(surfaceWidth(m_window), surfaceHeight(m_window));
    if (!surface->get()) return nullptr;
    preparePanel(*surface);
    paint(surface->dc());
    return surface;
}

void EditorInstance::mouse(int32_t opcode, int32_t x, int32_t y, int32_t flags)
{
    // The position travels as index and value, which leaves the float argument to carry the flags.
    dispatch(opcode, x, y, &m_window, se::host::mouseFlagsAsOpt(flags));
}

void EditorInstance::mouseDown(int32_t x, int32_t y, int32_t flags) { mouse(EditorMouseDown, x, y, flags); }
void EditorInstance::mouseMove(int32_t x, int32_t y, int32_t flags) { mouse(EditorMouseMove, x, y, flags); }
void EditorInstance::mouseUp(int32_t x, int32_t y, int32_t flags) { mouse(EditorMouseUp, x, y, flags); }

void EditorInstance::sendMessage(int32_t identifier, int32_t byte_count, const void* data)
{
    // The byte count travels as index and the identifier as value, the reverse of this method's
    // own order.
    dispatch(EditorAudioMessage, byte_count, identifier, const_cast<void*>(data));
}

void EditorInstance::setPinValue(int declared, const PinValue& value)
{
    if (validPin(declared)) storeAndEcho(declared, value);
}

void EditorInstance::restorePinValue(int declared, const PinValue& value)
{
    // Only stores: the editor gets no EditorPinChanged, unlike in setPinValue.
    if (validPin(declared)) m_audio.storePinValue(declared, value);
}

// True when the list names every editor-only pin; other pins may be absent. With editor-only pins
// 2 and 5, the list 2, 5, 7 passes and the list 2, 7 does not. Without editor-only pins even an
// empty list passes.
bool EditorInstance::restoresFrom(const std::vector<int>& declared) const
{
    for (const PinInfo& pin : pins()) {
        const bool editor_only = se::host::isEditorOnlyPin(pin.flags);
        if (editor_only && std::find(declared.begin(), declared.end(), pin.declared) == declared.end()) return false;
    }
    return true;
}

void startEditor(EditorInstance& editor, const std::vector<std::pair<int, PinValue>>& values)
{
    std::vector<int> held;
    for (const auto& [pin, value] : values) held.push_back(pin);
    if (editor.restoresFrom(held)) {
        // Stored before initialisation, so that the editor finds the values in place when it
        // starts and none is reported as a change.
        for (const auto& [pin, value] : values) editor.restorePinValue(pin, value);
        editor.initialise(true);
        return;
    }
    // With an incomplete set the editor starts afresh first, and the values that differ from its
    // own then go in as changes.
    editor.initialise(false);
    for (auto [pin, value] : values) {
        const PinInfo& info = editor.pins()[static_cast<size_t>(pin)];
        const PinValue& now = editor.pinValue(pin);
        // A value the new editor already holds is no change: reporting it would press a
        // button (a stored "Save" of 0 would open the save dialog).
        const bool same = info.data_type == PinText    ? value.text == now.text
                          : info.data_type == PinFloat ? value.real == now.real
                                                       : value.integer == now.integer;
        // A list that differs while the value is equal does not count as a change.
        if (same) continue;
        if (value.list.empty()) value.list = now.list;  // the list the editor supplied stays
        editor.setPinValue(pin, value);
    }
}

void EditorInstance::storeAndEcho(int declared, const PinValue& value)
{
    // The value is stored before the editor hears of it, so that a read it makes in answer gets
    // the new value.
    m_audio.storePinValue(declared, value);
    m_echo([&] { dispatch(EditorPinChanged, declared); });
}

bool EditorInstance::resolveFileName(se::host::FileNameBuffer& name)
{
    try {
#if defined(_WIN32)
        // The plug-in converted its name from the ANSI code page to UTF-16.
        const std::u16string_view units = name.name();
        std::filesystem::path path(std::wstring(units.begin(), units.end()));
#else
        std::string bytes(name.name().size(), '\0');
        name.nameBytes(bytes.data(), bytes.size());
        std::filesystem::path path(bytes);
#endif
        // With m_fileDirectory "/songs", the name "a/../b.wav" becomes "/songs/b.wav". Normalising
        // works on the text alone, so the file need not exist.
        if (path.is_relative()) {
            std::error_code ignored;
            // If the current directory cannot be read, the base is empty and the name stays
            // relative.
            const std::filesystem::path base = m_fileDirectory.empty() ? std::filesystem::current_path(ignored)
                                                                       : pathOfUtf8(m_fileDirectory);
            path = base / path;
        }
        path = path.lexically_normal();
#if defined(_WIN32)
        const std::wstring full = path.wstring();
        const bool replaced = name.replace(std::u16string(full.begin(), full.end()));
#else
        const bool replaced = name.replace(path.string());
#endif
        // A full path that does not fit leaves the plug-in's name as it was.
        if (replaced) m_resolvedName = utf8OfPath(path);
        return replaced;
    } catch (...) {
        // A name the system cannot convert or join is left as the plug-in gave it.
        return false;
    }
}

se_answer EditorInstance::onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    EditorRequest request{opcode, index, value, opt, {}};
    if (m_requestFilter) {
        // An answer from the filter is final: the request is recorded without its text and is not
        // served.
        if (const std::optional<se_answer> own = m_requestFilter(opcode, index, value, pointer, opt)) {
            m_requests.push_back(request);
            return *own;
        }
    }
    if (pointer && (opcode == EditorHostSetPinText || opcode == EditorHostSetPinListText))
        request.text = static_cast<const char*>(pointer);
    // Recorded before it is served, so that the requests an echo makes follow it.
    m_requests.push_back(std::move(request));
    // An index, not a reference: requests nested in this one may grow the vector and move its
    // elements.
    const size_t recorded = m_requests.size() - 1;
    // Emptied first, so that a name that could not be resolved is recorded as empty text and not
    // as the previous result.
    m_resolvedName.clear();
    const se_answer answer = se::host::serveEditorRequest(*this, opcode, index, value, pointer, opt);
    if (opcode == EditorHostResolveFileName) m_requests[recorded].text = m_resolvedName;
    return answer;
}

void EditorInstance::redrawRequested()
{
    // Only noted here; the plug-in paints when paint is next called.
    ++m_redraws;
    m_needsPaint = true;
}

int32_t EditorInstance::pinDataType(int32_t pin)
{
    return validPin(pin) ? pins()[static_cast<size_t>(pin)].data_type : -1;
}

void EditorInstance::editorWrote(int32_t pin, const PinValue& value, bool new_value)
{
    // Without a new value the pin is stored silently, with no EditorPinChanged sent back.
    if (new_value)
        storeAndEcho(pin, value);
    else
        m_audio.storePinValue(pin, value);
}

}  // namespace modhost
