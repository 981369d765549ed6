/*
 * Hosts one plug-in editor: makes its record, sends it calls through the record's dispatcher, and
 * serves the requests it sends back. Calls into the editor go through dispatch, and its requests
 * return through onCall, often while a dispatch is still running, so the two nest. Both directions
 * meet in the pin store, which is updated before anyone is notified. Writes by the editor may be
 * told to the DAW, while writes from the DAW are only echoed to the editor. A file choice joins
 * the two paths: it records the folder and name, arms the dialog's answer and presses the button
 * again.
 */
#include "formats/editor_host/editor_host.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace daw_ui {
namespace {

constexpr int kKeyCapacity = 64;

// The test that parameter numbering, defaults, DAW changes and reports to the DAW share; a role
// added here shifts the index of every later parameter.
bool shownAsParameter(adapter::DawRole role)
{
    return role == adapter::DawRole::Parameter || role == adapter::DawRole::ModulatedInput;
}

// Compares only the field the data type uses, so a difference in an unused field is no change.
bool sameValue(const StoredPin& a, const StoredPin& b, int32_t data_type)
{
    switch (data_type) {
    case PinText: return a.text == b.text;
    case PinFloat:
    case PinAudio: return a.real == b.real;
    default: return a.integer == b.integer;
    }
}

// A DAW's plain value as the pin's integer: rounded, held inside the 32-bit range.
int32_t integerOf(float value)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    // The clamp works in double, which holds both 32-bit limits exactly, and comes before the
    // cast, which is undefined out of range: 3e9 becomes 2147483647.
    const double rounded = std::nearbyint(static_cast<double>(value));
    return static_cast<int32_t>(std::clamp(rounded, double{INT32_MIN}, double{INT32_MAX}));
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
}

// Reports to the DAW and lookups from it both build the key here, so a key sent by tellDaw finds
// the same pin in setState.
std::string stateKey(const se::PinRow& row)
{
    char key[kKeyCapacity];
    adapter::symbolOf(row.name, key, kKeyCapacity);
    return key;
}

}  // namespace

EditorHost::EditorHost(const EditorPlugin& plugin, DawSide& daw, WindowInfo area, float sample_rate_hz)
    : m_plugin(plugin),
      m_daw(daw),
      m_area(area),
      m_dialogs([this](platform::FileDialogKind kind, std::string_view proposed) {
                    return m_daw.browseForFile(kind, proposed);
                },
                [this](std::string_view text, std::string_view caption) { m_daw.showMessage(text, caption); }),
      m_fileDirectory(homeFolder())
{
    if (plugin.rows.empty() || plugin.rows.size() != plugin.pins.size() || !plugin.make) return;
    // What the DAW's side holds before it says otherwise: the table's defaults.
    m_store.resize(plugin.rows.size());
    // Parameters get both numeric fields whatever their type: a default of 2.6 is stored as real
    // 2.6 and integer 3, and the data type later picks which one is read.
    for (size_t n = 0; n < m_store.size(); ++n) {
        const se::PinRow& row = plugin.rows[n];
        const adapter::DawPin& pin = plugin.pins[n];
        if (row.data_type == PinText && row.default_value) m_store[n].text = row.default_value;
        if (!shownAsParameter(pin.role)) continue;
        m_store[n].real = pin.default_value;
        m_store[n].integer = integerOf(pin.default_value);
    }
    // The store must be filled by now, because the editor may already send requests while it is
    // being made.
    auto* record = static_cast<EditorRecord*>(plugin.make(&EditorHost::onCall, this));
    if (!record || record->magic != EditorRecordMagic || !record->dispatcher || !record->object) return;
    m_record = record;
    // The rate first, so that the parameters the new editor derives are those of this rate.
    sendRate(sample_rate_hz);
    // The record has to be set before this, since dispatch does nothing without it.
    dispatch(EditorInitialise, 0);
    m_telling = true;
}

EditorHost::~EditorHost()
{
    // The record stays set during the close call, so requests made while closing are still served.
    if (!m_record) return;
    dispatch(EditorClose);
    m_record = nullptr;
}

se_answer SE_CALL EditorHost::onCall(void* record, int32_t opcode, int32_t index, int32_t value, void* pointer,
                                     float opt)
{
    // Nothing thrown while a request is served may reach the editor.
    try {
        auto* editor = static_cast<EditorRecord*>(record);
        if (!editor || editor->magic != EditorRecordMagic) return 0;
        auto* host = static_cast<EditorHost*>(editor->host_handle);
        // While the editor is made its record is not yet known; afterwards only it is served.
        if (!host || (host->m_record && host->m_record != editor)) return 0;
        return se::host::serveEditorRequest(*host, opcode, index, value, pointer, opt);
    } catch (...) {
        return 0;
    }
}

// The one route into the editor. It returns 0 when there is no editor.
se_answer EditorHost::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    if (!m_record) return 0;
    // The platform has one dialog handler; it is this host's for its outermost call into
    // the editor, where a dialog can only be this editor's.
    struct Installed {
        explicit Installed(platform::DialogHandler* handler) : active(handler != nullptr)
        {
            if (active) platform::setDialogHandler(handler);
        }
        ~Installed()
        {
            if (active) platform::setDialogHandler(nullptr);
        }
        bool active;
    };
    // A nested call passes null and so neither installs nor removes the handler. If a paint makes
    // the editor write a pin, the echo runs at depth 1; clearing the handler there would take it
    // from the paint still in progress.
    const Installed installed(m_callDepth == 0 ? &m_dialogs : nullptr);
    ++m_callDepth;
    const se_answer answer = m_record->dispatcher(m_record, opcode, index, value, pointer, opt);
    --m_callDepth;
    return answer;
}

void EditorHost::editorWrote(int32_t pin, const StoredPin& value, bool new_value)
{
    // A new list is no new value: neither the editor nor the DAW is told.
    if (new_value)
        editorWrite(pin, value);
    else
        m_store[static_cast<size_t>(pin)] = value;
}

void EditorHost::editorWrite(int declared, const StoredPin& value)
{
    StoredPin& stored = m_store[static_cast<size_t>(declared)];
    // Must be worked out before the store is overwritten. The store is then updated before tellDaw
    // and echo, since tellDaw reads the value from it. The echo follows even when nothing changed.
    const bool changed = !sameValue(stored, value, dataType(declared));
    stored = value;
    if (changed && m_telling) tellDaw(declared);
    echo(declared);
}

// Does not tell the DAW, so a change that came from there is not sent straight back.
void EditorHost::hostWrite(int declared, const StoredPin& value)
{
    m_store[static_cast<size_t>(declared)] = value;
    echo(declared);
}

void EditorHost::echo(int declared)
{
    // The call carries only the pin's number, not its value, so callers store first.
    m_echo([&] { dispatch(EditorPinChanged, declared); });
}

void EditorHost::tellDaw(int declared)
{
    const StoredPin& stored = m_store[static_cast<size_t>(declared)];
    const adapter::DawRole role = m_plugin.pins[static_cast<size_t>(declared)].role;
    if (shownAsParameter(role)) {
        const int32_t type = dataType(declared);
        const float value = type == PinFloat || type == PinAudio ? stored.real : static_cast<float>(stored.integer);
        m_daw.parameterEdited(static_cast<uint32_t>(parameterIndex(declared)), value);
    } else if (role == adapter::DawRole::State) {
        m_daw.stateEdited(stateKey(m_plugin.rows[static_cast<size_t>(declared)]).c_str(), stored.text.c_str());
    }
}

// Counts the shown pins before this one: for the roles Parameter, State, ModulatedInput the last
// has index 1. A pin that is not shown also yields a number, so callers check its role first.
int EditorHost::parameterIndex(int declared) const
{
    // The DAW counts parameters and modulated inputs together, in declared order.
    int index = 0;
    for (int n = 0; n < declared; ++n) index += shownAsParameter(m_plugin.pins[static_cast<size_t>(n)].role);
    return index;
}

void EditorHost::sendRate(float sample_rate_hz)
{
    if (!(std::isfinite(sample_rate_hz) && sample_rate_hz > 0.0f)) return;
    float rate = sample_rate_hz;
    // The message size travels as the index and its kind as the value. The pointer is to a local,
    // valid only during this call.
    dispatch(EditorAudioMessage, static_cast<int32_t>(sizeof rate), MessageOpen, &rate);
}

// The returned pixels belong to m_surface, which is kept between paints and replaced when the size
// differs, so an earlier picture must not be used after that.
Picture EditorHost::paint()
{
    if (!m_record) return {};
    const int32_t width = se::host::surfaceWidth(m_area), height = se::host::surfaceHeight(m_area);
    if (!m_surface || m_surface->width() != width || m_surface->height() != height)
        m_surface = std::make_unique<platform::SurfaceOwner>(width, height);
    if (!m_surface->get()) return {};
    se::host::preparePanel(m_surface->dc(), width, height);
    dispatch(EditorPaint, static_cast<int32_t>(m_surface->dc()), 0, &m_area);
    return Picture{m_surface->pixels(), width, height};
}

void EditorHost::mouseDown(int32_t x, int32_t y, int32_t flags) { dispatch(EditorMouseDown, x, y, &m_area, se::host::mouseFlagsAsOpt(flags)); }
void EditorHost::mouseMove(int32_t x, int32_t y, int32_t flags) { dispatch(EditorMouseMove, x, y, &m_area, se::host::mouseFlagsAsOpt(flags)); }
void EditorHost::mouseUp(int32_t x, int32_t y, int32_t flags) { dispatch(EditorMouseUp, x, y, &m_area, se::host::mouseFlagsAsOpt(flags)); }

void EditorHost::setParameter(uint32_t index, float value)
{
    if (!m_record || !std::isfinite(value)) return;
    for (int pin = 0; pin < pinCount(); ++pin) {
        if (!shownAsParameter(m_plugin.pins[static_cast<size_t>(pin)].role) ||
            parameterIndex(pin) != static_cast<int>(index))
            continue;
        // Starts from a copy so the pin's other fields survive. For an integer pin the comparison
        // follows rounding: 3.2 sent to a pin holding 3 changes nothing.
        StoredPin changed = m_store[static_cast<size_t>(pin)];
        const int32_t type = dataType(pin);
        if (type == PinFloat || type == PinAudio)
            changed.real = value;
        else
            changed.integer = integerOf(value);
        if (!sameValue(changed, m_store[static_cast<size_t>(pin)], type)) hostWrite(pin, changed);
        return;
    }
}

void EditorHost::setState(std::string_view key, std::string_view text)
{
    if (!m_record) return;
    for (int pin = 0; pin < pinCount(); ++pin) {
        if (m_plugin.pins[static_cast<size_t>(pin)].role != adapter::DawRole::State ||
            stateKey(m_plugin.rows[static_cast<size_t>(pin)]) != key)
            continue;
        if (m_store[static_cast<size_t>(pin)].text == text) return;
        StoredPin changed = m_store[static_cast<size_t>(pin)];
        changed.text = std::string(text);
        hostWrite(pin, changed);
        return;
    }
}

void EditorHost::setSampleRate(float sample_rate_hz)
{
    if (!m_record) return;
    sendRate(sample_rate_hz);
    // Echoes directly, because setState would drop text that has not changed.
    for (int pin = 0; pin < pinCount(); ++pin)
        if (m_plugin.pins[static_cast<size_t>(pin)].role == adapter::DawRole::State) echo(pin);
}

void EditorHost::applyPreset(const adapter::DawPreset& preset)
{
    if (!m_record) return;
    for (int pin = 0; pin < pinCount(); ++pin) {
        const adapter::DawPin& shown = m_plugin.pins[static_cast<size_t>(pin)];
        const adapter::PresetValue* listed = nullptr;
        // The scan does not stop at a match, so the last entry wins when a pin is listed twice.
        for (int k = 0; k < preset.count && preset.values; ++k)
            if (preset.values[k].pin == pin) listed = &preset.values[k];
        if (shownAsParameter(shown.role)) {
            setParameter(static_cast<uint32_t>(parameterIndex(pin)), listed ? listed->number : shown.default_value);
        } else if (shown.role == adapter::DawRole::State) {
            const char* fallback = m_plugin.rows[static_cast<size_t>(pin)].default_value;
            const char* text = listed && listed->text ? listed->text : fallback ? fallback : "";
            setState(stateKey(m_plugin.rows[static_cast<size_t>(pin)]), text);
        }
    }
}

void EditorHost::pressButton(int pin)
{
    if (!m_record || !validPin(pin) || dataType(pin) != PinBool) return;
    // Comes before the writes, because the editor may open its dialog inside the first one.
    m_dialogs.buttonPressed();
    StoredPin button = m_store[static_cast<size_t>(pin)];
    button.integer = 1;
    hostWrite(pin, button);
    button.integer = 0;
    hostWrite(pin, button);
}

void EditorHost::fileChosen(const char* path)
{
    // Taken before the path is checked, so a cancel also clears the open browser.
    const std::optional<platform::FileDialogKind> kind = m_dialogs.browserClosed();
    if (!m_record || !kind || !path || !*path) return;
    const std::string chosen(path);
    const std::string_view name = fileNameOf(chosen);
    if (name.empty()) return;
    // For "/a/b.tr8" the folder is "/a" and the name "b.tr8". The folder is set before the file
    // pin is written, so a name the editor resolves during that echo already uses it.
    m_fileDirectory = std::string(folderOf(chosen));
    if (validPin(m_plugin.file_name_pin) && dataType(m_plugin.file_name_pin) == PinText) {
        StoredPin file = m_store[static_cast<size_t>(m_plugin.file_name_pin)];
        file.text = std::string(name);
        // Written as if by the editor, so the DAW is told when the pin is one it sees.
        editorWrite(m_plugin.file_name_pin, file);
    }
    m_dialogs.answerNext(*kind, chosen);
    pressButton(*kind == platform::FileDialogKind::Open ? m_plugin.load_pin : m_plugin.save_pin);
    // If the press raised no matching dialog, the path would otherwise answer a later one the user
    // opened.
    m_dialogs.forgetAnswer();
}

const StoredPin& EditorHost::pin(int declared) const
{
    static const StoredPin kNone;
    return validPin(declared) ? m_store[static_cast<size_t>(declared)] : kNone;
}

int EditorHost::findPin(std::string_view name) const
{
    for (int n = 0; n < static_cast<int>(m_plugin.rows.size()); ++n)
        if (m_plugin.rows[static_cast<size_t>(n)].name == name) return n;
    return -1;
}

bool EditorHost::resolveFileName(se::host::FileNameBuffer& name)
{
    try {
        std::string bytes(name.name().size(), '\0');
        name.nameBytes(bytes.data(), bytes.size());
        std::filesystem::path path(bytes);
        if (path.is_relative()) {
            // Without a folder to resolve in, the editor keeps the name as it gave it.
            if (m_fileDirectory.empty()) return false;
            path = std::filesystem::path(m_fileDirectory) / path;
        }
        // A full path that does not fit leaves the editor's name as it was.
        return name.replace(path.lexically_normal().string());
    } catch (...) {
        return false;
    }
}

}  // namespace daw_ui
