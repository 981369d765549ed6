/*
 * Starts an editor beside its audio module and turns what the editor holds into a patch file or
 * rendered samples. openEditorSession does the start in a fixed order and returns a session that
 * owns all the parts, which the later functions only read. The function returned by
 * addDialogOptions has to run after parsing and before the session is opened, or the dialog
 * answers are missing. Patches come in two forms, JSON and NAME=VALUE lines, and both are restored
 * through the same path. Rendering uses a second audio module, so the one beside the editor is not
 * run.
 */
#include "editor_session.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "modhost/patch.h"
#include "modhost/files.h"
#include "pin_options.h"

namespace modhost::cli {
namespace {

// Decides the form for reading and writing alike, so a written file is read back in the form it
// has. The match is case-sensitive: "a.JSON" is taken as NAME=VALUE lines.
bool isJsonPatch(const std::string& path) { return pathOfUtf8(path).extension() == ".json"; }

// The pins a JSON patch keeps for the module the editor belongs to: the first module
// with an editor, or the first module.
std::vector<std::string> jsonPatchSettings(const std::string& path)
{
    Patch patch;
    try {
        // Rethrown as a CommandError, so that main prints it as a failure for the user and exits
        // with 1.
        patch = readPatchFile(path);
    } catch (const PatchError& e) {
        throw CommandError(e.what());
    }
    if (patch.modules.empty()) throw CommandError(path + ": the patch has no module");
    // Valid because an empty patch was refused just above. The pointer stays good as the module
    // list isn't changed afterwards.
    const PatchModule* chosen = &patch.modules.front();
    for (const PatchModule& module : patch.modules)
        if (module.editor) {
            chosen = &module;
            break;
        }
    std::vector<std::string> settings;
    // Rebuilt as NAME=VALUE text, so that restorePins checks and parses JSON settings just as it
    // does those of a line file.
    for (const PinSetting& setting : chosen->pins) settings.push_back(setting.pin + "=" + setting.value);
    return settings;
}

// `audio_kept` settings may name audio pins (a JSON patch's sources), which an editor
// session leaves to the render.
void restorePins(EditorInstance& editor, const std::vector<std::string>& settings, bool audio_kept = false)
{
    for (const std::string& text : settings) {
        const size_t eq = text.find('=');
        const int pin = eq == std::string::npos ? -1 : editor.findPin(text.substr(0, eq));
        if (pin < 0) throw CommandError("bad or unknown pin setting \"" + text + "\"");
        const PinInfo& info = editor.pins()[static_cast<size_t>(pin)];
        // The pin must still exist, but its value is not parsed: "Gate=gate:0:1,0.5:0", as
        // patchJson writes it, is passed over here. Without audio_kept the same setting is an
        // error.
        if (info.data_type == PinAudio && audio_kept) continue;
        if (info.data_type == PinAudio) throw CommandError("pin \"" + info.name + "\" is audio; use --gate for the render");
        std::string error;
        auto value = parsePinValue(info, text.substr(eq + 1), &error);
        if (!value) throw CommandError(error);
        editor.restorePinValue(pin, *value);
    }
}

// Nine significant digits bring any finite 32-bit float back unchanged: one third is shown as
// 0.333333343. Both patch forms take their values from here.
std::string shownValue(const PinInfo& pin, const PinValue& value)
{
    char number[48];
    switch (pin.data_type) {
    case PinText: return value.text;
    case PinFloat: std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value.real)); return number;
    default: return std::to_string(value.integer);
    }
}

bool stdinIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

}  // namespace

// Throws CommandError when a step fails; the parts made so far are then released with the local
// session. The dialogs and the redirect are held by pointer, so the reference the redirect was
// given stays good when the session itself is moved to the caller.
EditorSession openEditorSession(const EditorSessionOptions& options)
{
    EditorSession session;
    session.audio_session = openAudioSession(options.library, options.rate, options.block);
    session.audio = dynamic_cast<ModuleInstance*>(session.audio_session.host.get());
    if (!session.audio) throw CommandError(options.library + " has no editor (it uses the legacy interface)");
    // The answers first, then a prompt on a terminal; elsewhere a dialog with no answer
    // left is cancelled, so that a script never waits.
    session.dialogs = std::make_unique<DialogAnswers>(stderr, stdinIsTerminal());
    for (const DialogAnswer& answer : options.answers) session.dialogs->add(answer);
    if (!options.system_dialogs)
        session.redirect = std::make_unique<DialogRedirect>(*session.dialogs, *session.audio_session.library);
    std::string error;
    session.editor = EditorInstance::create(*session.audio_session.library, *session.audio, &error);
    if (!session.editor) throw CommandError(error);

    int32_t width = 0, height = 0;
    parseSize(options.size, width, height);
    session.editor->setWindowSize(width, height);

    if (!options.patch.empty())
        restorePins(*session.editor,
                    isJsonPatch(options.patch) ? jsonPatchSettings(options.patch) : readScriptLines(options.patch, "patch"),
                    true);
    // Applied after the patch, so --pin has the last word on a pin named in both. Here audio_kept
    // is left false: an audio pin named on the command line is refused, not skipped.
    restorePins(*session.editor, options.pins);
    if (!options.patch.empty()) {
        // The patch's envelope files sit beside it.
        std::error_code ec;
        // Made absolute before the parent is taken, since a bare file name has an empty parent
        // path. On failure the file directory is left unset and the session still opens.
        const std::filesystem::path patch = std::filesystem::absolute(pathOfUtf8(options.patch), ec);
        if (!ec) session.editor->setFileDirectory(utf8OfPath(patch.parent_path()));
    }

    session.audio->open();  // the audio module tells the editor its sample rate
    session.editor->initialise(options.restored || !options.patch.empty());
    return session;
}

// The returned function holds references to the command and the options, so both must outlive it.
// It appends to the answers, so calling it twice would queue each of them twice.
std::function<void()> addDialogOptions(CLI::App& command, EditorSessionOptions& options)
{
    // Each may be given again and again; one value per use, kept in the order given.
    CLI::Option* save_as = command.add_option("--save-as", "answer the next file dialog, a save dialog, with PATH");
    CLI::Option* open = command.add_option("--open", "answer the next file dialog, an open dialog, with PATH");
    CLI::Option* cancel = command.add_flag("--cancel")->description("cancel the next file dialog");
    for (CLI::Option* path : {save_as, open}) path->type_name("PATH")->allow_extra_args(false);
    for (CLI::Option* answer : {save_as, open, cancel}) answer->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
#if defined(_WIN32)
    command.add_flag("--system-dialogs", options.system_dialogs,
                     "let the plug-in show the system's file dialogs and message boxes (needs a display)");
#endif
    return [&command, &options, save_as, open, cancel] {
        // The answers in the order they were given, whatever option gave each.
        size_t next_save = 0, next_open = 0;
        // Each option has its own counter into its results: in "--save-as a --open b --save-as c"
        // the second --save-as takes result 1, which is c. at() throws if the order and the
        // results ever disagree.
        for (const CLI::Option* given : command.parse_order()) {
            if (given == save_as)
                options.answers.push_back({DialogAnswer::Kind::SaveAs, save_as->results().at(next_save++)});
            else if (given == open)
                options.answers.push_back({DialogAnswer::Kind::Open, open->results().at(next_open++)});
            else if (given == cancel)
                options.answers.push_back({DialogAnswer::Kind::Cancel, {}});
        }
    };
}


std::string patchLines(const EditorInstance& editor)
{
    std::string text;
    for (const PinInfo& pin : editor.pins()) {
        // A line for an audio pin has no value to show; the gate of a render is given separately.
        if (pin.data_type == PinAudio) continue;
        text += pin.name + "=" + shownValue(pin, editor.pinValue(pin.declared)) + "\n";
    }
    return text;
}

std::string patchJson(const EditorSession& session, const std::string& gate, double seconds)
{
    const EditorInstance& editor = *session.editor;
    // An absolute path lets the patch be used from another directory. The normal form drops
    // detours: /work/a/../x.so becomes /work/x.so.
    const std::filesystem::path library = std::filesystem::absolute(session.audio_session.library->path()).lexically_normal();
    PatchModule module;
    module.name = library.stem().string();
    module.library = library.string();
    module.editor = true;
    bool gated = false;
    for (const PinInfo& pin : editor.pins()) {
        if (pin.data_type != PinAudio) {
            module.pins.push_back({pin.name, shownValue(pin, editor.pinValue(pin.declared)), {}});
        } else if (pin.direction == PinInput && !gated) {
            module.pins.push_back({pin.name, "gate:" + gate, {}});
            gated = true;
        }
    }
    Patch patch;
    patch.sample_rate = session.audio->sampleRate();
    patch.block_size = session.audio->blockSize();
    patch.seconds = seconds;
    // Uses module.name, so it has to come before the module is moved into the list below.
    patch.outputs.push_back({{module.name, ""}, OutputFormat::Wav, module.name + ".wav", {}});
    patch.modules.push_back(std::move(module));
    return writePatchText(patch);
}

void writePatchFile(const EditorSession& session, const std::string& path, const std::string& gate, double seconds)
{
    // Binary mode keeps each newline a single byte on Windows as well.
    std::ofstream out(path, std::ios::binary);
    out << (isJsonPatch(path) ? patchJson(session, gate, seconds) : patchLines(*session.editor));
    // Closed before the check, because a full disk may show only when the buffer is flushed. The
    // one check also covers a file that couldn't be opened, as writing to it sets the failure
    // state.
    out.close();
    if (!out) throw CommandError("cannot write " + path);
}

// Opens the same library at the session's rate and block size, copies the editor's pin values over
// and runs it from its start. The session's own module keeps its state, so this can be called
// repeatedly between edits.
std::vector<float> renderPins(const EditorSession& session, const std::string& gate, double seconds)
{
    AudioSession render = openAudioSession(session.audio_session.library->path(), session.audio->sampleRate(),
                                           session.audio->blockSize());
    for (const PinInfo& pin : render.host->pins()) {
        // Outputs are for the module to set, and audio inputs take sources, not values. Both sides
        // come from one library, so the declared index names the same pin in the editor and in the
        // module.
        if (pin.slot >= 0 && pin.direction != PinOutput && pin.data_type != PinAudio)
            render.host->setPinValue(pin.declared, session.editor->pinValue(pin.declared));
    }
    applyPinOptions(*render.host, {"Gate=gate:" + gate}, {});
    const int out = chooseOutputPin(*render.host, "");
    // Opened only after the pins and the gate are set, so the module starts with the edited
    // values.
    render.host->open();
    render.host->run(std::llround(seconds * render.host->sampleRate()));
    // Returned by value, as the module that made the samples ends with this function.
    return render.host->output(out);
}

}  // namespace modhost::cli
