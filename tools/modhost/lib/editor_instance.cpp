#include "modhost/editor_instance.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "modhost/files.h"

namespace modhost {
namespace {

// An editor that writes a pin from every report of that pin would recurse forever;
// past this depth the host stores the value without reporting it again.
constexpr int kMaxEchoDepth = 32;
// The longest file-name buffer the host fills, in UTF-16 units.
constexpr int32_t kMaxNameUnits = 32768;

float flagsAsOpt(int32_t flags)
{
    float opt;
    std::memcpy(&opt, &flags, sizeof opt);
    return opt;
}

}  // namespace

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

void preparePanel(const platform::SurfaceOwner& surface)
{
    // A host paints its panel before the editor and keeps one drawing surface for it, so
    // the editor meets the state its own last paint left: transparent background mode,
    // set by its status line. A fresh context would be opaque with a white background
    // colour, and then the first paint alone would show the level labels on white cells
    // and white gaps in the dash-dot hold line and the dotted tail, with the real GDI as
    // with ours. Readying the surface this way makes every paint look like the steady one.
    const platform::DrawObjectOwner panel(platform::createSolidBrush(kPanelColour));
    platform::fillRect(surface.dc(), platform::Rect{0, 0, surface.width(), surface.height()}, panel.get());
    platform::setBkMode(surface.dc(), platform::kBackgroundTransparent);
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
    EditorInstance* editor = instance.get();
    audio.setEditorSink([editor](const EditorMessage& message) {
        if (editor->m_initialised) editor->deliver(message);
    });
    return instance;
}

EditorInstance::~EditorInstance()
{
    m_audio.setEditorSink(nullptr);
    dispatch(EditorClose);
}

se_answer EditorInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    return dispatchRecord(m_record, EditorClose, opcode, index, value, pointer, opt);
}

void EditorInstance::initialise(bool restored)
{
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
    m_needsPaint = false;
    dispatch(EditorPaint, static_cast<int32_t>(dc), 0, &m_window);
}

std::unique_ptr<platform::SurfaceOwner> EditorInstance::paintPicture()
{
    if (m_window.width < 1 || m_window.height < 1) return nullptr;
    auto surface = std::make_unique<platform::SurfaceOwner>(surfaceWidth(m_window), surfaceHeight(m_window));
    if (!surface->get()) return nullptr;
    preparePanel(*surface);
    paint(surface->dc());
    return surface;
}

void EditorInstance::mouse(int32_t opcode, int32_t x, int32_t y, int32_t flags)
{
    dispatch(opcode, x, y, &m_window, flagsAsOpt(flags));
}

void EditorInstance::mouseDown(int32_t x, int32_t y, int32_t flags) { mouse(EditorMouseDown, x, y, flags); }
void EditorInstance::mouseMove(int32_t x, int32_t y, int32_t flags) { mouse(EditorMouseMove, x, y, flags); }
void EditorInstance::mouseUp(int32_t x, int32_t y, int32_t flags) { mouse(EditorMouseUp, x, y, flags); }

void EditorInstance::sendMessage(int32_t identifier, int32_t byte_count, const void* data)
{
    dispatch(EditorAudioMessage, byte_count, identifier, const_cast<void*>(data));
}

void EditorInstance::setPinValue(int declared, const PinValue& value)
{
    if (validPin(declared)) storeAndEcho(declared, value);
}

void EditorInstance::restorePinValue(int declared, const PinValue& value)
{
    if (validPin(declared)) m_audio.storePinValue(declared, value);
}

bool EditorInstance::restoresFrom(const std::vector<int>& declared) const
{
    for (const PinInfo& pin : pins()) {
        const bool editor_only = (pin.flags & PinFlagEditorPin) && !(pin.flags & PinFlagAlsoAudio);
        if (editor_only && std::find(declared.begin(), declared.end(), pin.declared) == declared.end()) return false;
    }
    return true;
}

void startEditor(EditorInstance& editor, const std::vector<std::pair<int, PinValue>>& values)
{
    std::vector<int> held;
    for (const auto& [pin, value] : values) held.push_back(pin);
    if (editor.restoresFrom(held)) {
        for (const auto& [pin, value] : values) editor.restorePinValue(pin, value);
        editor.initialise(true);
        return;
    }
    editor.initialise(false);
    for (auto [pin, value] : values) {
        const PinInfo& info = editor.pins()[static_cast<size_t>(pin)];
        const PinValue& now = editor.pinValue(pin);
        // A value the new editor already holds is no change: reporting it would press a
        // button (a stored "Save" of 0 would open the save dialog).
        const bool same = info.data_type == PinText    ? value.text == now.text
                          : info.data_type == PinFloat ? value.real == now.real
                                                       : value.integer == now.integer;
        if (same) continue;
        if (value.list.empty()) value.list = now.list;  // the list the editor supplied stays
        editor.setPinValue(pin, value);
    }
}

void EditorInstance::storeAndEcho(int declared, const PinValue& value)
{
    m_audio.storePinValue(declared, value);
    if (m_echoDepth >= kMaxEchoDepth) return;
    ++m_echoDepth;
    dispatch(EditorPinChanged, declared);
    --m_echoDepth;
}

se_answer EditorInstance::resolveFileName(int32_t capacity, void* buffer, std::string& resolved)
{
    if (!buffer || capacity <= 0) return 0;
    // Read no further than the plug-in's capacity, terminated or not.
    const size_t limit = static_cast<size_t>(std::min(capacity, kMaxNameUnits));
    auto* units = static_cast<char16_t*>(buffer);
    size_t length = 0;
    while (length < limit && units[length] != 0) ++length;
    if (length == 0) return 0;
    try {
#if defined(_WIN32)
        // The plug-in converted its name from the ANSI code page to UTF-16.
        std::filesystem::path path(std::wstring(units, units + length));
#else
        // Natively each code unit below 0x100 is one byte of the name, as the plug-ins'
        // portable conversion hands it over.
        std::string name;
        for (size_t i = 0; i < length; ++i) name += units[i] < 0x100 ? static_cast<char>(units[i]) : '?';
        std::filesystem::path path(name);
#endif
        if (path.is_relative()) {
            std::error_code ignored;
            const std::filesystem::path base = m_fileDirectory.empty() ? std::filesystem::current_path(ignored)
                                                                       : pathOfUtf8(m_fileDirectory);
            path = base / path;
        }
        path = path.lexically_normal();
#if defined(_WIN32)
        const std::wstring full = path.wstring();
        std::u16string out(full.begin(), full.end());
#else
        const std::string full = path.string();
        std::u16string out;
        for (char c : full) out += static_cast<char16_t>(static_cast<unsigned char>(c));
#endif
        // A full path that does not fit leaves the plug-in's name as it was.
        if (out.size() + 1 > static_cast<size_t>(capacity)) return 0;
        const std::string shown = utf8OfPath(path);
        std::copy(out.begin(), out.end(), units);
        units[out.size()] = 0;
        resolved = shown;
        return 1;
    } catch (...) {
        // A name the system cannot convert or join is left as the plug-in gave it.
        return 0;
    }
}

se_answer EditorInstance::onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    EditorRequest request{opcode, index, value, opt, {}};
    if (m_requestFilter) {
        if (const std::optional<se_answer> own = m_requestFilter(opcode, index, value, pointer, opt)) {
            m_requests.push_back(request);
            return *own;
        }
    }
    se_answer answer = 0;
    switch (opcode) {
    case EditorHostRedraw:
        ++m_redraws;
        m_needsPaint = true;
        break;
    case EditorHostSetPinText:
        if (pointer) request.text = static_cast<const char*>(pointer);
        if (pointer && validPin(index) && pins()[static_cast<size_t>(index)].data_type == PinText) {
            m_requests.push_back(request);
            PinValue stored = pinValue(index);
            stored.text = request.text;
            storeAndEcho(index, stored);
            return 0;
        }
        break;
    case EditorHostPinText:
        m_answerText = validPin(index) ? pinValue(index).text : std::string();
        answer = reinterpret_cast<se_answer>(m_answerText.c_str());
        break;
    case EditorHostPinValue:
        if (pointer && validPin(index)) {
            const PinValue& stored = pinValue(index);
            if (pins()[static_cast<size_t>(index)].data_type == PinFloat || pins()[static_cast<size_t>(index)].data_type == PinAudio)
                std::memcpy(pointer, &stored.real, sizeof(float));
            else
                std::memcpy(pointer, &stored.integer, sizeof(int32_t));
            answer = 1;
        }
        break;
    case EditorHostSetPinValue:
        if (validPin(index)) {
            const PinInfo& pin = pins()[static_cast<size_t>(index)];
            if (pin.data_type == PinText || pin.data_type == PinAudio) break;
            m_requests.push_back(request);
            PinValue stored = pinValue(index);
            if (pin.data_type == PinFloat)
                stored.real = opt;
            else
                stored.integer = value;
            storeAndEcho(index, stored);
            return 0;
        }
        break;
    case EditorHostSetPinListText:
        if (pointer) request.text = static_cast<const char*>(pointer);
        if (pointer && validPin(index)) {
            // A new list is no new value: the editor is not told.
            PinValue stored = pinValue(index);
            stored.list = request.text;
            m_audio.storePinValue(index, stored);
        }
        break;
    case EditorHostCaptureMouse: m_captured = true; break;
    case EditorHostReleaseMouse: m_captured = false; break;
    case EditorHostIsMouseCaptured: answer = m_captured ? 1 : 0; break;
    case EditorHostResolveFileName: answer = resolveFileName(value, pointer, request.text); break;
    default: break;
    }
    m_requests.push_back(request);
    return answer;
}

}  // namespace modhost
