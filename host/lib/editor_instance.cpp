/*
 * Hosts a plug-in's editor beside the ModuleInstance that holds its pin values. Calls to the
 * editor go out through dispatch, and its own requests come in through onHostCall, possibly while
 * such a dispatch is still running. Pin changes from either side meet in storeAndEcho, which
 * stores the value in the audio instance and then reports it to the editor. Messages from the
 * audio side come through a sink and are passed on once initialise has run. The audio instance is
 * held by reference and must outlive this object.
 */
#include "modhost/editor_instance.h"

#include <cstring>
#include <filesystem>

namespace modhost {
namespace {

// An editor that writes a pin from every report of that pin would recurse forever;
// past this depth the host stores the value without reporting it again.
constexpr int kMaxEchoDepth = 32;
// The longest file-name buffer the host fills, in UTF-16 units.
constexpr int32_t kMaxNameUnits = 32768;

// Mouse flags travel in the float argument as their bit pattern, not as a number: flags 1 becomes
// the float with the bits 0x00000001, not 1.0.
float flagsAsOpt(int32_t flags)
{
    float opt;
    std::memcpy(&opt, &flags, sizeof opt);
    return opt;
}

}  // namespace

// The names are string literals, so the pointer may be kept.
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

// The editor is made here but not initialised; that is a separate call. On failure the answer is
// null and error, if given, names the library.
std::unique_ptr<EditorInstance> EditorInstance::create(const PluginLibrary& library, ModuleInstance& audio,
                                                       std::string* error)
{
    if (library.kind() != PluginKind::Module || !library.makeModule()) {
        if (error) *error = library.path() + " has no editor interface";
        return nullptr;
    }
    std::unique_ptr<EditorInstance> instance(new EditorInstance(audio));
    // The first function asks the entry point for an editor, the second accepts the record only
    // with the right magic, a dispatcher and an object.
    const bool made = instance->adopt(
        instance->m_record,
        [&](HostCallback callback, void* handle) { return library.makeModule()(0, MakeEditor, callback, handle); },
        [](const EditorRecord& r) { return r.magic == EditorRecordMagic && r.dispatcher && r.object; });
    if (!made) {
        if (error) *error = library.path() + ": makeModule did not answer an editor record";
        return nullptr;
    }
    EditorInstance* editor = instance.get();
    // The sink holds a plain pointer to the instance, so the destructor has to take it off again.
    // Before initialise it passes nothing on.
    audio.setEditorSink([editor](const EditorMessage& message) {
        if (editor->m_initialised) editor->deliver(message);
    });
    return instance;
}

EditorInstance::~EditorInstance()
{
    // The sink goes first, so that no audio message reaches an editor that is closing.
    m_audio.setEditorSink(nullptr);
    dispatch(EditorClose);
}

se_answer EditorInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    return dispatchRecord(m_record, EditorClose, opcode, index, value, pointer, opt);
}

// The flag is still false while the editor initialises, so the sink holds back in that time and
// the loop then goes through the messages the audio side has. A later call initialises the editor
// again but replays nothing.
void EditorInstance::initialise(bool restored)
{
    dispatch(EditorInitialise, restored ? 1 : 0);
    if (m_initialised) return;
    m_initialised = true;
    for (const EditorMessage& message : m_audio.editorMessages()) deliver(message);
}

// An empty message goes out as a null pointer with a count of 0.
void EditorInstance::deliver(const EditorMessage& message)
{
    sendMessage(message.identifier, static_cast<int32_t>(message.data.size()),
                message.data.empty() ? nullptr : message.data.data());
}

void EditorInstance::setWindowSize(int32_t width_px, int32_t height_px) { m_window = {width_px, height_px}; }

// The position takes the two integer arguments, the window size the pointer and the flags the
// float. The size is read at each call, so setWindowSize counts from the next mouse event on.
void EditorInstance::mouse(int32_t opcode, int32_t x, int32_t y, int32_t flags)
{
    dispatch(opcode, x, y, &m_window, flagsAsOpt(flags));
}

void EditorInstance::mouseDown(int32_t x, int32_t y, int32_t flags) { mouse(EditorMouseDown, x, y, flags); }
void EditorInstance::mouseMove(int32_t x, int32_t y, int32_t flags) { mouse(EditorMouseMove, x, y, flags); }
void EditorInstance::mouseUp(int32_t x, int32_t y, int32_t flags) { mouse(EditorMouseUp, x, y, flags); }

// The byte count goes in the index argument and the identifier in the value argument, the reverse
// of this method's order. The cast is needed because one non-const pointer serves all opcodes.
void EditorInstance::sendMessage(int32_t identifier, int32_t byte_count, const void* data)
{
    dispatch(EditorAudioMessage, byte_count, identifier, const_cast<void*>(data));
}

void EditorInstance::setPinValue(int declared, const PinValue& value)
{
    if (validPin(declared)) storeAndEcho(declared, value);
}

// Stores without telling the editor, unlike setPinValue. Both ignore a pin number that is not
// valid.
void EditorInstance::restorePinValue(int declared, const PinValue& value)
{
    if (validPin(declared)) m_audio.storePinValue(declared, value);
}

// The value is stored before the report, so an editor that asks for the pin while handling it gets
// the new one. If it then writes a pin, onHostCall leads back here one level deeper. Levels 0 to
// 31 report; the write nested below them is stored in silence. The depth is shared by all pins.
void EditorInstance::storeAndEcho(int declared, const PinValue& value)
{
    m_audio.storePinValue(declared, value);
    if (m_echoDepth >= kMaxEchoDepth) return;
    ++m_echoDepth;
    dispatch(EditorPinChanged, declared);
    --m_echoDepth;
}

// Turns the name in the buffer into a full path in place. The capacity counts UTF-16 units with
// the closing zero, so a path of 259 bytes needs 260. Answers 1 when the path was written, or 0
// with the buffer unchanged.
se_answer EditorInstance::resolveFileName(int32_t capacity, void* buffer, std::string& resolved)
{
    if (!buffer || capacity <= 0) return 0;
    if (capacity > kMaxNameUnits) capacity = kMaxNameUnits;
    auto* units = static_cast<char16_t*>(buffer);
    // The name's code units below 0x100 are its bytes, as the plug-ins' portable
    // conversion hands them over.
    std::string name;
    // The capacity also ends the loop, so a name without a closing zero is not read past its
    // buffer. A unit that is no byte becomes a question mark.
    for (int32_t i = 0; i < capacity && units[i] != 0; ++i) name += units[i] < 0x100 ? static_cast<char>(units[i]) : '?';
    if (name.empty()) return 0;
    std::filesystem::path path(name);
    if (path.is_relative()) {
        std::error_code ignored;
        const std::filesystem::path base =
            m_fileDirectory.empty() ? std::filesystem::current_path(ignored) : std::filesystem::path(m_fileDirectory);
        path = base / path;
    }
    // Normalising works on the text alone, "a/../b" becoming "b", so the file need not exist.
    resolved = path.lexically_normal().string();
    // A full path that does not fit leaves the caller's name as it was.
    if (resolved.size() + 1 > static_cast<size_t>(capacity)) {
        resolved.clear();
        return 0;
    }
    // The cast to unsigned keeps a byte such as 0xE9 from becoming 0xFFE9 where char is signed.
    for (size_t i = 0; i < resolved.size(); ++i) units[i] = static_cast<unsigned char>(resolved[i]);
    units[resolved.size()] = 0;
    return 1;
}

// Serves one request and logs it in m_requests. Those that lead to storeAndEcho are logged before
// it and return at once, so that requests the editor makes in reply stand after them in the log;
// the rest are logged at the end.
se_answer EditorInstance::onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    EditorRequest request{opcode, index, value, opt, {}};
    // A filter that gives an answer replaces the handling below, but the request is still logged.
    // Without an answer the request goes on as usual.
    if (m_requestFilter) {
        if (const std::optional<se_answer> own = m_requestFilter(opcode, index, value, pointer, opt)) {
            m_requests.push_back(request);
            return *own;
        }
    }
    se_answer answer = 0;
    switch (opcode) {
    case EditorHostRedraw: ++m_redraws; break;
    case EditorHostSetPinText:
        if (pointer) request.text = static_cast<const char*>(pointer);
        if (pointer && validPin(index) && pins()[static_cast<size_t>(index)].data_type == PinText) {
            m_requests.push_back(request);
            // The stored value is copied and one field changed, so the pin's other fields survive.
            PinValue stored = pinValue(index);
            stored.text = request.text;
            storeAndEcho(index, stored);
            return 0;
        }
        break;
    case EditorHostPinText:
        // The text is kept in a member because the editor gets a bare pointer to it, which holds
        // until the next request of this kind.
        m_answerText = validPin(index) ? pinValue(index).text : std::string();
        answer = reinterpret_cast<se_answer>(m_answerText.c_str());
        break;
    case EditorHostPinValue:
        // The pointer must have room for four bytes: Float and Audio pins give the real value, the
        // others the integer.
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
            // Text and Audio pins are not set this way: the request is logged and the value stays.
            // A Float pin takes its value from the float argument, the rest from the integer.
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
    // The value argument is the buffer's capacity, and the resolved path also goes into the log as
    // the request's text.
    case EditorHostResolveFileName: answer = resolveFileName(value, pointer, request.text); break;
    default: break;
    }
    m_requests.push_back(request);
    return answer;
}

}  // namespace modhost
