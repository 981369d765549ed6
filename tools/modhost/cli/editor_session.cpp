/*
 * Starts an audio module with its editor beside it, from a library or a JSON patch, and turns the
 * edited pins back into text, a patch or samples. sessionInputs and checkOutputs look at paths
 * alone and can run before anything is loaded. openEditorSession then builds the EditorSession
 * that the later functions share, and its order matters: library and audio module, dialog answers,
 * editor, pin values, opening of the audio, start of the editor. patchLines, patchJson and
 * renderPins read the values from the editor, which holds the result of the gestures.
 */
#include "cli/editor_session.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/pin_options.h"
#include "modhost/files.h"
#include "modhost/output_file.h"
#include "modhost/patch.h"

namespace modhost::cli {
namespace {

// Goes by the file name alone, in exactly this case: "a.JSON" is not taken for a patch. An empty
// path has no extension and gives false, which openEditorSession relies on when no patch is given.
bool isJsonPatch(const std::string& path) { return pathOfUtf8(path).extension() == ".json"; }

// Turns a PatchError into a CommandError, the type main prints for the user.
Patch readJsonPatch(const std::string& path)
{
    try {
        return readPatchFile(path);
    } catch (const PatchError& e) {
        throw CommandError(e.what());
    }
}

// The module of a patch the editor belongs to: the first with an editor, or the first.
size_t editedModule(const Patch& patch, const std::string& path)
{
    if (patch.modules.empty()) throw CommandError(path + ": the patch has no module");
    for (size_t i = 0; i < patch.modules.size(); ++i)
        if (patch.modules[i].editor) return i;
    // Index 0 exists, as a patch without modules was refused above.
    return 0;
}

// Puts a JSON patch's pins into the same NAME=VALUE form as the lines of a text patch, so that
// collectPins parses both.
std::vector<std::string> settingsOf(const PatchModule& module)
{
    std::vector<std::string> settings;
    for (const PinSetting& setting : module.pins) settings.push_back(setting.pin + "=" + setting.value);
    return settings;
}

// The values of NAME=VALUE settings; `audio_kept` settings may name audio pins (a JSON
// patch's sources), which an editor session leaves to the render.
void collectPins(const EditorInstance& editor, const std::vector<std::string>& settings,
                 std::vector<std::pair<int, PinValue>>& values, bool audio_kept = false)
{
    for (const std::string& text : settings) {
        // Split at the first "=", so "Name=a=b" sets Name to "a=b". A text without "=" takes the
        // same error as an unknown pin.
        const size_t eq = text.find('=');
        const int pin = eq == std::string::npos ? -1 : editor.findPin(text.substr(0, eq));
        if (pin < 0) throw CommandError("bad or unknown pin setting \"" + text + "\"");
        const PinInfo& info = editor.pins()[static_cast<size_t>(pin)];
        // Must stand before the refusal below: it lets audio pins in a patch pass, while those
        // given with --pin are refused.
        if (info.data_type == PinAudio && audio_kept) continue;
        if (info.data_type == PinAudio) throw CommandError("pin \"" + info.name + "\" is audio; use --gate for the render");
        std::string error;
        auto value = parsePinValue(info, text.substr(eq + 1), &error);
        if (!value) throw CommandError(error);
        values.push_back({pin, *value});
    }
}

std::string shownValue(const PinInfo& pin, const PinValue& value)
{
    char number[48];
    switch (pin.data_type) {
    case PinText: return value.text;
    // Nine significant digits bring any float back exactly when read again: 0.1f is written as
    // 0.100000001. The return copies the local buffer into a string.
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

// Takes the options by value, because it rewrites the library and patch paths in its own copy.
EditorSession openEditorSession(EditorSessionOptions options)
{
    EditorSession session;
    if (isJsonPatch(options.library)) {
        // A patch where a library belongs: its module with the editor, and its pins.
        if (!options.patch.empty())
            throw CommandError(options.library + " is a patch; give the library as LIB, or the patch alone");
        // From here on a JSON file given as LIB is handled like one given with --patch.
        options.patch = options.library;
    }
    if (isJsonPatch(options.patch)) {
        session.patch = readJsonPatch(options.patch);
        session.edited = editedModule(*session.patch, options.patch);
        // Only a LIB that is itself the patch is replaced by the module's library. A real library
        // given with a JSON --patch stays, and the patch supplies just the pins.
        if (isJsonPatch(options.library)) options.library = session.patch->modules[session.edited].library;
    }
    session.audio_session = openAudioSession(options.library, options.rate, options.block);
    // A plain pointer to the host that audio_session owns, so it is valid only as long as that
    // host. The cast gives null for a host of another class.
    session.audio = dynamic_cast<ModuleInstance*>(session.audio_session.host.get());
    if (!session.audio) throw CommandError(options.library + " has no editor (it uses the legacy interface)");
    // The answers first, then a prompt on a terminal; elsewhere a dialog with no answer
    // left is cancelled, so that a script never waits.
    session.dialogs = std::make_unique<DialogAnswers>(stderr, stdinIsTerminal());
    for (const DialogAnswer& answer : options.answers) session.dialogs->add(answer);
    // In place before the editor is created, so that a dialog raised while it starts meets the
    // answers too.
    if (!options.system_dialogs)
        session.redirect = std::make_unique<DialogRedirect>(*session.dialogs, *session.audio_session.library);
    std::string error;
    session.editor = EditorInstance::create(*session.audio_session.library, *session.audio, &error);
    if (!session.editor) throw CommandError(error);

    int32_t width = 0, height = 0;
    parseSize(options.size, width, height);
    session.editor->setWindowSize(width, height);

    std::vector<std::pair<int, PinValue>> values;
    if (!options.patch.empty())
        collectPins(*session.editor,
                    session.patch ? settingsOf(session.patch->modules[session.edited])
                                  : readScriptLines(options.patch, "patch"),
                    values, true);
    // Collected after the patch's values, so a pin set in both places has its --pin value later in
    // the list.
    collectPins(*session.editor, options.pins, values);
    if (!options.patch.empty()) {
        // The patch's envelope files sit beside it.
        std::error_code ec;
        // Made absolute first, since a bare "a.txt" has an empty parent path: in /work it becomes
        // /work/a.txt and the directory /work. If that fails, the directory is left unset and the
        // session goes on.
        const std::filesystem::path patch = std::filesystem::absolute(pathOfUtf8(options.patch), ec);
        if (!ec) session.editor->setFileDirectory(utf8OfPath(patch.parent_path()));
    }

    session.audio->open();  // the audio module tells the editor its sample rate
    // A restored editor has its values before initialise(true) runs; otherwise startEditor gets
    // the values and does the starting itself.
    if (options.restored) {
        for (const auto& [pin, value] : values) session.editor->restorePinValue(pin, value);
        session.editor->initialise(true);
    } else {
        startEditor(*session.editor, values);
    }
    return session;
}

std::vector<NamedFile> sessionInputs(const EditorSessionOptions& options)
{
    if (!isJsonPatch(options.library)) return {{options.library, "the library"}, {options.patch, "the patch"}};
    // The patch is read here as well as in openEditorSession, because the library it names must be
    // known as an input before the outputs are checked.
    const Patch patch = readJsonPatch(options.library);
    return {{options.library, "the patch"}, {patch.modules[editedModule(patch, options.library)].library, "the library"}};
}

void checkOutputs(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs)
{
    std::vector<NamedFile> given;
    // Options that were not given have empty paths and are left out of both checks.
    for (const NamedFile& output : outputs)
        if (!output.path.empty()) given.push_back(output);
    // The refusal by name comes first and needs no file access from canWriteFile; an empty text
    // means no objection.
    if (const std::string why = outputsRefusal(given, inputs); !why.empty()) throw CommandError(why);
    std::string error;
    for (const NamedFile& output : given)
        if (!canWriteFile(output.path, &error)) throw CommandError(error);
}

// The returned function holds references to the command and the options, so both must still exist
// when it is called, and it must be called after parsing.
std::function<void()> addDialogOptions(CLI::App& command, EditorSessionOptions& options)
{
    // Each may be given again and again; one value per use, kept in the order given.
    CLI::Option* save_as = command.add_option("--save-as", "answer the next file dialog, a save dialog, with PATH");
    CLI::Option* open = command.add_option("--open", "answer the next file dialog, an open dialog, with PATH");
    CLI::Option* cancel = command.add_flag("--cancel")->description("cancel the next file dialog");
    // One PATH for each use: in "--open a.txt LIB" the library stays a positional argument and is
    // not taken as a second path.
    for (CLI::Option* path : {save_as, open}) path->type_name("PATH")->allow_extra_args(false);
    for (CLI::Option* answer : {save_as, open, cancel}) answer->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
#if defined(_WIN32)
    command.add_flag("--system-dialogs", options.system_dialogs,
                     "let the plug-in show the system's file dialogs and message boxes (needs a display)");
#endif
    return [&command, &options, save_as, open, cancel] {
        // The answers in the order they were given, whatever option gave each.
        size_t next_save = 0, next_open = 0;
        // parse_order has one entry for each use, while results() lists the values of one option.
        // "--open a --save-as b --open c" gives Open a, SaveAs b, Open c, with next_open going
        // from 0 to 1 between the two.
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
        if (pin.data_type == PinAudio) continue;
        // The value is looked up by the pin's declared number, not by its place in the list.
        text += pin.name + "=" + shownValue(pin, editor.pinValue(pin.declared)) + "\n";
    }
    return text;
}

namespace {

// The session's patch with the edited module's pins as the editor leaves them, its
// sources as they were; every library by its absolute path, so that the patch may be
// saved anywhere.
std::string wholePatchJson(const EditorSession& session)
{
    // Works on a copy, so the session's own patch stays as it was read.
    Patch patch = *session.patch;
    PatchModule& edited = patch.modules[session.edited];
    std::vector<PinSetting> pins;
    for (const PinSetting& setting : edited.pins) {
        const int pin = session.editor->findPin(setting.pin);
        // Only audio settings are kept from the old list. The others are added again below with
        // the editor's present values, and keeping them here would list those pins twice.
        if (pin >= 0 && session.editor->pins()[static_cast<size_t>(pin)].data_type == PinAudio) pins.push_back(setting);
    }
    for (const PinInfo& pin : session.editor->pins())
        if (pin.data_type != PinAudio) pins.push_back({pin.name, shownValue(pin, session.editor->pinValue(pin.declared)), {}});
    edited.pins = std::move(pins);
    // Done for every module, not just the edited one. A relative path is resolved against the
    // current directory.
    for (PatchModule& module : patch.modules)
        module.library = std::filesystem::absolute(module.library).lexically_normal().string();
    return writePatchText(patch);
}

}  // namespace

std::string patchJson(const EditorSession& session, const std::string& gate, double seconds)
{
    // A session that began from a JSON patch keeps that patch's own sources, so gate and seconds
    // have no effect here.
    if (session.patch) return wholePatchJson(session);
    const EditorInstance& editor = *session.editor;
    const std::filesystem::path library = std::filesystem::absolute(session.audio_session.library->path()).lexically_normal();
    PatchModule module;
    // The file name without its extension names both the module and its output: "gain.so" gives
    // "gain" and "gain.wav".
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
    // Must precede the next line, which moves the module and its name away.
    patch.outputs.push_back({{module.name, ""}, OutputFormat::Wav, module.name + ".wav", {}});
    patch.modules.push_back(std::move(module));
    return writePatchText(patch);
}

void writePatchFile(const EditorSession& session, const std::string& path, const std::string& gate, double seconds)
{
    std::string error;
    // The extension of the target picks the form: a whole patch for ".json", NAME=VALUE lines for
    // any other name.
    if (!writeWholeFile(path, isJsonPatch(path) ? patchJson(session, gate, seconds) : patchLines(*session.editor), &error))
        throw CommandError(error);
}

std::vector<float> renderPins(const EditorSession& session, const std::string& gate, double seconds)
{
    // Renders with a second module from the same library, so the one beside the editor is not run
    // on.
    AudioSession render = openAudioSession(session.audio_session.library->path(), session.audio->sampleRate(),
                                           session.audio->blockSize());
    for (const PinInfo& pin : render.host->pins()) {
        // Pins are matched by declared number, and their values are set before open(), so the
        // module starts with them.
        if (pin.slot >= 0 && pin.direction != PinOutput && pin.data_type != PinAudio)
            render.host->setPinValue(pin.declared, session.editor->pinValue(pin.declared));
    }
    applyPinOptions(*render.host, {"Gate=gate:" + gate}, {});
    const int out = chooseOutputPin(*render.host, "");
    render.host->open();
    // The whole length is run in one call and read back from memory afterwards: 0.5 seconds at
    // 48000 Hz are 24000 frames.
    render.host->run(std::llround(seconds * render.host->sampleRate()));
    return render.host->output(out);
}

}  // namespace modhost::cli
