// modhost edit: an editor beside its audio module, driven by scripted mouse gestures;
// prints the pins it leaves behind and can render the edited module at once.
// modhost paint: the same editor and gestures, then the editor's picture as a PNG.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "commands.h"
#include "modhost/audio_io.h"
#include "modhost/dialog_answers.h"
#include "modhost/editor_instance.h"
#include "modhost/editor_script.h"
#include "pin_options.h"

namespace modhost::cli {
namespace {

// Both edit and paint fill this struct and hand it to runEdit. An option that paint doesn't offer
// keeps the default given here. An empty patch, script, png, render or csv means that step was not
// asked for, so runEdit skips it.
struct EditOptions {
    std::string library;
    std::vector<std::string> pins;
    std::string patch;
    bool restored = false;
    std::string size = "200x100";
    std::vector<std::string> gestures;
    std::string script;
    double rate = 44100.0;
    int block = 64;
    std::string render;
    std::string csv;
    std::string gate = "0:1,0.5:0";
    double seconds = 1.0;
    bool log = false;
    // Filled by the callback of the edit command after parsing, not by CLI11 itself, because three
    // different options feed this one list.
    std::vector<DialogAnswer> answers;  // --save-as, --open, --cancel in the order given
    bool system_dialogs = false;        // Windows: the plug-in shows the system's dialogs
    bool hold = false;   // the last gesture's press is kept
    std::string png;     // the editor's picture after the gestures
    bool paint_only = false;
};

bool stdinIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return ::isatty(STDIN_FILENO) != 0;
#endif
}

// Applies the settings in list order and throws at the first bad one, by which time the ones
// before it have already been passed to the editor.
void restorePins(EditorInstance& editor, const std::vector<std::string>& settings)
{
    for (const std::string& text : settings) {
        const size_t eq = text.find('=');
        // The cut is at the first '=', so a value may hold more of them: "A=b=c" is pin "A" with
        // value "b=c". Text without any '=' becomes -1 and fails like an unknown name.
        const int pin = eq == std::string::npos ? -1 : editor.findPin(text.substr(0, eq));
        if (pin < 0) throw CommandError("bad or unknown pin setting \"" + text + "\"");
        const PinInfo& info = editor.pins()[static_cast<size_t>(pin)];
        // Checked before the value is parsed, so the user is pointed to the gate option instead of
        // getting a parse error.
        if (info.data_type == PinAudio) throw CommandError("pin \"" + info.name + "\" is audio; use --gate for the render");
        std::string error;
        auto value = parsePinValue(info, text.substr(eq + 1), &error);
        if (!value) throw CommandError(error);
        editor.restorePinValue(pin, *value);
    }
}

// Nine significant digits are enough for any finite 32-bit float to read back as the same number;
// 0.1f is shown as 0.100000001. The longest such text, like -1.17549435e-38, takes 15 characters,
// well within the buffer. The return makes a std::string of the buffer before it goes out of
// scope.
std::string shownValue(const PinInfo& pin, const PinValue& value)
{
    char number[48];
    switch (pin.data_type) {
    case PinText: return value.text;
    case PinFloat: std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value.real)); return number;
    default: return std::to_string(value.integer);
    }
}

// NAME=VALUE lines, so that the output can be given back as a --patch file.
void printPins(const EditorInstance& editor)
{
    for (const PinInfo& pin : editor.pins()) {
        // restorePins refuses audio pins, so a line for one would stop the output from being read
        // back as a patch.
        if (pin.data_type == PinAudio) continue;
        std::printf("%s=%s\n", pin.name.c_str(), shownValue(pin, editor.pinValue(pin.declared)).c_str());
    }
    std::printf("# %lld redraw requests\n", static_cast<long long>(editor.redrawRequests()));
}

// Prints all the requests first and then all the dialogs, so the output doesn't show how the two
// were interleaved.
void printLog(const EditorInstance& editor, const DialogAnswers& dialogs)
{
    for (const EditorRequest& r : editor.requests()) {
        std::printf("# request %s (%d) index %d value %d opt %g%s%s\n", editorRequestName(r.opcode), r.opcode, r.index,
                    r.value, static_cast<double>(r.opt), r.text.empty() ? "" : " text ", r.text.c_str());
    }
    for (const DialogShown& d : dialogs.dialogs()) {
        // The quoted answer is a temporary string that lives until the whole printf call ends. Its
        // c_str() can be passed here, but must not be stored in a variable beforehand.
        std::printf("# %s dialog filter \"%s\" %s index %d flags 0x%x buffers %zu,%zu proposed \"%s\" -> %s\n",
                    d.kind == platform::FileDialogKind::Save ? "save" : "open", d.filter_name.c_str(), d.pattern.c_str(),
                    d.filter_index, d.flags, d.path_capacity, d.title_capacity, d.proposed.c_str(),
                    d.answer ? ("\"" + d.answer->path + "\" title \"" + d.answer->title + "\"").c_str() : "cancelled");
    }
}

// The picture has the size of the editor's window, so --size decides it. Nothing is written when
// painting yields no surface.
void writePicture(EditorInstance& editor, const std::string& path)
{
    const WindowInfo& window = editor.window();
    const auto surface = editor.paintPicture();
    if (!surface)
        throw CommandError("cannot paint a " + std::to_string(window.width) + "x" + std::to_string(window.height) +
                           " picture: each side takes 1 to 16384 pixels");
    if (!platform::writeSurfacePng(surface->get(), path.c_str())) throw CommandError("cannot write " + path);
    std::printf("# painted %dx%d -> %s\n", static_cast<int>(window.width), static_cast<int>(window.height), path.c_str());
}

// Opens the audio module, sets up the dialog answers, creates the editor, restores its pins,
// initialises it and plays the gestures; the picture, log, pins and render follow as asked. The
// locals are destroyed in reverse order: the editor goes before the redirect, the redirect before
// the answers it refers to, and the session with the library last. Keep the declarations in this
// order.
void runEdit(const EditOptions& options)
{
    AudioSession session = openAudioSession(options.library, options.rate, options.block);
    // The session keeps ownership; this is only a view of its host as the kind of module an editor
    // can be attached to. The cast yields null for a host of another kind.
    auto* audio = dynamic_cast<ModuleInstance*>(session.host.get());
    if (!audio) throw CommandError(options.library + " has no editor (it uses the legacy interface)");
    // The answers first, then a prompt on a terminal; elsewhere a dialog with no answer
    // left is cancelled, so that a script never waits.
    DialogAnswers dialogs(stderr, stdinIsTerminal());
    for (const DialogAnswer& answer : options.answers) dialogs.add(answer);
    std::optional<DialogRedirect> redirect;
    // In place before the editor is created, so that a dialog opened during creation would meet it
    // too. With --system-dialogs the optional stays empty.
    if (!options.system_dialogs) redirect.emplace(dialogs, *session.library);
    std::string error;
    auto editor = EditorInstance::create(*session.library, *audio, &error);
    if (!editor) throw CommandError(error);

    int32_t width = 0, height = 0;
    parseSize(options.size, width, height);
    editor->setWindowSize(width, height);

    std::vector<std::string> settings;
    if (!options.patch.empty()) settings = readScriptLines(options.patch, "patch");
    // The options of the command line come after the patch's lines, so for a pin named in both,
    // the value from --pin is the last one handed to the editor.
    settings.insert(settings.end(), options.pins.begin(), options.pins.end());
    restorePins(*editor, settings);
    // A patch counts as restored even without the flag, which is how --patch implies --restored.
    const bool restored = options.restored || !options.patch.empty();
    if (!options.patch.empty()) {
        // The patch's envelope files sit beside it.
        std::error_code ec;
        // A bare name such as "a.txt" has an empty parent path; made absolute first, it yields the
        // current directory. If that fails, the directory is left unset and the run goes on.
        const std::filesystem::path patch = std::filesystem::absolute(options.patch, ec);
        if (!ec) editor->setFileDirectory(patch.parent_path().string());
    }

    audio->open();  // the audio module tells the editor its sample rate
    // Comes after the pins, the window size and the file directory have been set and the audio
    // module is open, so the editor has all of them when it starts.
    editor->initialise(restored);

    std::vector<std::string> gestures;
    if (!options.script.empty()) gestures = readScriptLines(options.script, "script");
    gestures.insert(gestures.end(), options.gestures.begin(), options.gestures.end());
    // Can only be checked here, once the script's gestures and those of the command line are in
    // one list.
    if (options.hold && gestures.empty()) throw CommandError("--hold keeps the last gesture's press: give a gesture");
    for (size_t g = 0; g < gestures.size(); ++g) {
        // Only the last gesture may keep its press: of three gestures that is g = 2, where g + 1
        // equals the size. The first gesture that fails ends the command, before any picture, pin
        // list or render.
        if (!runGesture(*editor, gestures[g], &error, options.hold && g + 1 == gestures.size())) throw CommandError(error);
    }
    // Painted straight after the gestures, while a press kept by --hold is still down.
    if (!options.png.empty()) writePicture(*editor, options.png);
    // For paint the picture is the whole result: no pins, log or unused-answer notice is printed,
    // and nothing is rendered.
    if (options.paint_only) return;
    if (options.log) printLog(*editor, dialogs);
    printPins(*editor);
    // Goes to the error stream, so the pin lines on standard output stay usable as a patch.
    // Answers left over don't make the command fail.
    if (dialogs.answersLeft() > 0)
        std::fprintf(stderr, "modhost: %zu dialog answers were not used\n", dialogs.answersLeft());

    // Without an output file there is no render, and --gate and --duration have no effect.
    if (options.render.empty() && options.csv.empty()) return;
    // The render uses the very module the editor has been working beside, already open, and not a
    // fresh one. Its gate gets its edges only now, after the gestures.
    applyPinOptions(*audio, {"Gate=gate:" + options.gate}, {});
    const int out = chooseOutputPin(*audio, "");
    // Rounded, not cut: 0.29 s at 100 Hz is 28.999... in a double and must give 29 frames. The
    // longest allowed render, 3600 s at 1 MHz, is 3.6e9 frames and wouldn't fit 32 bits.
    audio->run(static_cast<int64_t>(std::llround(options.seconds * options.rate)));
    const std::vector<float>& samples = audio->output(out);
    if (!options.render.empty() && !writeWavFloat(options.render, samples, static_cast<int>(options.rate), &error))
        throw CommandError(error);
    // Written after the WAV file, which therefore stays on disk if this one fails.
    if (!options.csv.empty() && !writeCsv(options.csv, samples, &error)) throw CommandError(error);
    std::printf("# rendered %lld samples of \"%s\" at %g Hz -> %s%s%s\n", static_cast<long long>(samples.size()),
                audio->pins()[static_cast<size_t>(out)].name.c_str(), options.rate, options.render.c_str(),
                options.render.empty() || options.csv.empty() ? "" : ", ", options.csv.c_str());
}

}  // namespace

// CLI11 keeps references to the option fields and fills them during parsing, long after this
// function has returned. The shared pointer captured by the callback keeps the struct alive until
// then.
void addEditCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("edit", "drive a module's editor with scripted mouse gestures");
    auto options = std::make_shared<EditOptions>();
    command->add_option("LIB", options->library, "plug-in library")->required();
    command->add_option("--pin", options->pins, "NAME=VALUE kept with the patch before the editor starts");
    command->add_option("--patch", options->patch, "file of NAME=VALUE lines (as this command prints); implies --restored");
    command->add_flag("--restored", options->restored, "the patch is restored: the editor keeps its pin values");
    command->add_option("--size", options->size, "drawing area as WIDTHxHEIGHT pixels (default 200x100)");
    command->add_option("-g,--gesture", options->gestures,
                        "press X,Y [FLAGS] | move X,Y [FLAGS] | release X,Y [FLAGS] | click X,Y [FLAGS] | "
                        "drag node N by DX,DY [FLAGS] | set NAME=VALUE; FLAGS: left+right+shift+ctrl or a number");
    command->add_option("--script", options->script, "file of gestures, one a line (run before --gesture ones)");
    command->add_option("--rate", options->rate, "sample rate in Hz")->check(finiteRange(1.0, 1.0e6));
    // The upper limit is 1048576 frames. A value out of range is a parse error, so runEdit never
    // sees it.
    command->add_option("--block", options->block, "block size in frames")->check(CLI::Range(1, 1 << 20));
    command->add_flag("--log", options->log, "print every request the editor made");
    command->add_option("--render", options->render, "after editing, render the first audio output to this WAV file");
    command->add_option("--csv", options->csv, "after editing, render to this text file, frame,value per line");
    command->add_option("--gate", options->gate, "edges of pin \"Gate\" for the render as SECONDS:VALUE,...");
    command->add_option("--duration", options->seconds, "seconds to render")->check(finiteRange(0.0, 3600.0));
    command->add_flag("--hold", options->hold, "keep the last gesture's press (no release), as for --png");
    command->add_option("--png", options->png, "after editing, paint the editor into this PNG file");
    // Each may be given again and again; one value per use, kept in the order given.
    CLI::Option* save_as = command->add_option("--save-as", "answer the next file dialog, a save dialog, with PATH");
    CLI::Option* open = command->add_option("--open", "answer the next file dialog, an open dialog, with PATH");
    CLI::Option* cancel = command->add_flag("--cancel")->description("cancel the next file dialog");
    // With extra arguments allowed, one --open could also swallow the words after it, such as the
    // library's path.
    for (CLI::Option* path : {save_as, open}) path->type_name("PATH")->allow_extra_args(false);
    // TakeAll keeps every use in results(), which the callback below needs to match each use with
    // its own path.
    for (CLI::Option* answer : {save_as, open, cancel}) answer->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
#if defined(_WIN32)
    command->add_flag("--system-dialogs", options->system_dialogs,
                      "let the plug-in show the system's file dialogs and message boxes (needs a display)");
#endif
    command->callback([options, command, save_as, open, cancel] {
        // The answers in the order they were given, whatever option gave each.
        size_t next_save = 0, next_open = 0;
        // For "--open a --cancel --save-as b --open c" the parse order lists open, cancel,
        // save_as, open. The counters pick results 0 and 1 of --open and result 0 of --save-as,
        // giving Open a, Cancel, SaveAs b, Open c. Other options in the list match no branch and
        // are passed over.
        for (const CLI::Option* given : command->parse_order()) {
            if (given == save_as)
                options->answers.push_back({DialogAnswer::Kind::SaveAs, save_as->results().at(next_save++)});
            else if (given == open)
                options->answers.push_back({DialogAnswer::Kind::Open, open->results().at(next_open++)});
            else if (given == cancel)
                options->answers.push_back({DialogAnswer::Kind::Cancel, {}});
        }
        runEdit(*options);
    });
}

// Reuses runEdit with paint_only set. The output file is required, since the picture is all this
// command produces. It offers no dialog answers, so a dialog raised by a gesture is prompted for
// on a terminal and cancelled elsewhere.
void addPaintCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("paint", "paint a module's editor into a PNG file, after scripted gestures");
    auto options = std::make_shared<EditOptions>();
    options->paint_only = true;
    command->add_option("LIB", options->library, "plug-in library")->required();
    command->add_option("--pin", options->pins, "NAME=VALUE kept with the patch before the editor starts");
    command->add_option("--patch", options->patch, "file of NAME=VALUE lines (as modhost edit prints); implies --restored");
    command->add_flag("--restored", options->restored, "the patch is restored: the editor keeps its pin values");
    command->add_option("--size", options->size, "drawing area and picture as WIDTHxHEIGHT pixels (default 200x100)");
    command->add_option("-g,--gesture", options->gestures, "a gesture as modhost edit takes it");
    command->add_option("--script", options->script, "file of gestures, one a line (run before --gesture ones)");
    command->add_flag("--hold", options->hold, "keep the last gesture's press, so that the held node's readout shows");
    command->add_option("-o,--output", options->png, "PNG file to write")->required();
    command->callback([options] { runEdit(*options); });
}

}  // namespace modhost::cli
