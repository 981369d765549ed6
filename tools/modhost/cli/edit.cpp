// modhost edit: an editor beside its audio module, driven by scripted mouse gestures;
// prints the pins it leaves behind and can render the edited module at once.
// modhost paint: the same editor and gestures, then the editor's picture as a PNG.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/editor_session.h"
#include "cli/pin_options.h"
#include "modhost/audio_io.h"
#include "modhost/editor_script.h"
#include "modhost/picture_file.h"

namespace modhost::cli {
namespace {

// One set of options serves both commands: paint sets paint_only and leaves the render, CSV and
// log fields at their defaults, so runEdit needs no second path.
struct EditOptions {
    EditorSessionOptions session;
    std::vector<std::string> gestures;
    std::string script;
    std::string render;
    std::string csv;
    // Two edges as SECONDS:VALUE, so the gate is 1 from the start and 0 from half a second on.
    std::string gate = "0:1,0.5:0";
    double seconds = 1.0;
    bool log = false;
    bool hold = false;   // the last gesture's press is kept
    std::string png;     // the editor's picture after the gestures
    bool paint_only = false;
};

// Each line starts with "#", which readScriptLines drops, so the log may stand in the same output
// as the pin lines and still be read back as a patch file.
void printLog(const EditorInstance& editor, const DialogAnswers& dialogs)
{
    for (const EditorRequest& r : editor.requests()) {
        std::printf("# request %s (%d) index %d value %d opt %g%s%s\n", editorRequestName(r.opcode), r.opcode, r.index,
                    r.value, static_cast<double>(r.opt), r.text.empty() ? "" : " text ", r.text.c_str());
    }
    for (const DialogShown& d : dialogs.dialogs()) {
        // The string built for an answer is a temporary. It lives until the printf call ends,
        // which is as long as its c_str() is needed.
        std::printf("# %s dialog filter \"%s\" %s index %d flags 0x%x buffers %zu,%zu proposed \"%s\" -> %s\n",
                    d.kind == platform::FileDialogKind::Save ? "save" : "open", d.filter_name.c_str(), d.pattern.c_str(),
                    d.filter_index, d.flags, d.path_capacity, d.title_capacity, d.proposed.c_str(),
                    d.answer ? ("\"" + d.answer->path + "\" title \"" + d.answer->title + "\"").c_str() : "cancelled");
    }
}

// A 32-bit process has no room for a surface much past half a GiB (under Wine 12000 x
// 12000 is made and 13000 x 13000 is not): a limit the user can plan for, checked first.
constexpr int64_t kMostPicturePixels = sizeof(void*) == 4 ? int64_t{1} << 27 : INT64_MAX;

// The size check comes before any surface is asked for. On a 32-bit build the limit is 134217728
// pixels: 11585x11585 makes 134212225 and goes on, 11586x11586 makes 134235396 and is refused. On
// a 64-bit build the limit is INT64_MAX and the check never fires.
void writePicture(EditorInstance& editor, const std::string& path)
{
    const WindowInfo& window = editor.window();
    const std::string picture =
        "cannot paint a " + std::to_string(window.width) + "x" + std::to_string(window.height) + " picture: ";
    if (int64_t{window.width} * window.height > kMostPicturePixels)
        throw CommandError(picture + "this 32-bit build paints at most 2^27 pixels (such as 16384x8192 or 11585x11585)");
    const auto surface = editor.paintPicture();
    if (!surface)
        throw CommandError(picture + "each side of the drawing area takes 1 to 16383 pixels (the picture, a pixel "
                           "larger, at most 16384)" + (sizeof(void*) == 4 ? ", and the whole at most 2^27 pixels" : ""));
    std::string error;
    if (!writePicturePng(*surface, path, &error)) throw CommandError(error);
    // The editor draws on row H and column W too: the picture is one pixel larger.
    std::printf("# painted %dx%d (a %dx%d picture) -> %s\n", static_cast<int>(window.width),
                static_cast<int>(window.height), static_cast<int>(surface->width()), static_cast<int>(surface->height()),
                path.c_str());
}

// Takes one output pin's blocks into files as the module produces them, so that a
// render of any length keeps the memory of one block.
class FileSink final : public OutputSink {
public:
    // The pin is the declared number that block() compares with, and the sink takes ownership of
    // the writers it is given.
    explicit FileSink(int pin) : m_pin(pin) {}
    void add(std::unique_ptr<AudioWriter> writer) { m_writers.push_back(std::move(writer)); }
    void block(int declared, std::span<const float> samples) override
    {
        // The module reports its blocks pin by pin; those of other pins are dropped, so the files
        // hold one channel.
        if (declared != m_pin) return;
        // The first failure sticks: later writes are skipped, and renderToFiles sees the text and
        // ends its loop. A writer that fails without a message gets one here, as an empty text
        // would count as success.
        for (const auto& writer : m_writers)
            if (m_error.empty() && !writer->write(samples.data(), samples.size(), &m_error) && m_error.empty())
                m_error = "write error";
    }
    void status(int32_t, int32_t, int64_t) override {}
    const std::string& error() const { return m_error; }
    // Completes every file, then names them all; throws at the first failure.
    void finish()
    {
        // All files are closed before the first is published, so when the second of two fails to
        // close, neither has been published.
        for (const auto& writer : m_writers)
            if (!writer->close(&m_error)) throw CommandError(m_error);
        for (const auto& writer : m_writers)
            if (!writer->publish(&m_error)) throw CommandError(m_error);
    }

private:
    int m_pin;
    std::vector<std::unique_ptr<AudioWriter>> m_writers;
    std::string m_error;
};

// Expects a module that is already open, and runs it on from its present state. Both writers are
// opened before the first block, so a path that cannot be opened costs no render time.
int64_t renderToFiles(ModuleInstance& audio, int out, int64_t frames, const EditOptions& options)
{
    const int rate = static_cast<int>(options.session.rate);
    FileSink sink(out);
    std::string error;
    if (!options.render.empty()) {
        auto wav = AudioWriter::openWav(options.render, rate, 1, &error);
        if (!wav) throw CommandError(error);
        sink.add(std::move(wav));
    }
    if (!options.csv.empty()) {
        auto csv = AudioWriter::openCsv(options.csv, &error);
        if (!csv) throw CommandError(error);
        sink.add(std::move(csv));
    }
    audio.setOutputSink(&sink);
    // At least 1, because a block size of 0 would make n 0 below and the loop would never end.
    const int64_t block = std::max<int64_t>(audio.blockSize(), 1);
    for (int64_t done = 0; done < frames && sink.error().empty();) {
        // The last block is cut to what is left: 44100 frames in blocks of 1024 are 43 full blocks
        // and one of 68. With 0 frames the loop is skipped and the files are still completed.
        const int64_t n = std::min(block, frames - done);
        audio.run(n);
        done += n;
    }
    // The sink is a local object, so the module must let go of it before this function returns.
    audio.setOutputSink(nullptr);
    // Checked before finish(), so that a render cut short by a write error is not published.
    if (!sink.error().empty()) throw CommandError(sink.error());
    sink.finish();
    return frames;
}

// Runs both commands in a fixed order: outputs checked, session opened, gestures played, picture
// painted, pins printed, audio rendered. A failure throws and ends the run at that step, so a bad
// gesture leaves no picture and no render.
void runEdit(const EditOptions& options)
{
    // Every output is checked before the session starts, and none is touched on a refusal.
    std::vector<NamedFile> inputs = sessionInputs(options.session);
    // The script is named as an input so that an output given the same path is judged against it.
    // Its path is empty when no script was given.
    inputs.push_back({options.script, "the script"});
    checkOutputs({{options.png, options.paint_only ? "-o" : "--png"}, {options.render, "--render"}, {options.csv, "--csv"}},
                 inputs);
    EditorSession session = openEditorSession(options.session);
    EditorInstance& editor = *session.editor;

    std::vector<std::string> gestures;
    if (!options.script.empty()) gestures = readScriptLines(options.script, "script");
    // Script gestures come first, so with --hold the kept press is that of the last --gesture, or
    // of the script's last line when there is none.
    gestures.insert(gestures.end(), options.gestures.begin(), options.gestures.end());
    if (options.hold && gestures.empty()) throw CommandError("--hold keeps the last gesture's press: give a gesture");
    std::string error;
    for (size_t g = 0; g < gestures.size(); ++g) {
        // Only the final gesture is told to hold; the ones before it are run with the flag false.
        if (!runGesture(editor, gestures[g], &error, options.hold && g + 1 == gestures.size())) throw CommandError(error);
    }
    if (!options.png.empty()) writePicture(editor, options.png);
    // Paint ends here, with the picture line as its report; no pin lines are printed.
    if (options.paint_only) return;
    if (options.log) printLog(editor, *session.dialogs);
    // NAME=VALUE lines, so that the output can be given back as a --patch file.
    std::fputs(patchLines(editor).c_str(), stdout);
    // The "#" makes this line a comment when the output is read back as a patch file.
    std::printf("# %lld redraw requests\n", static_cast<long long>(editor.redrawRequests()));
    // Goes to stderr, so that stdout stays usable as a patch file. Unused answers are reported but
    // do not fail the command.
    if (session.dialogs->answersLeft() > 0)
        std::fprintf(stderr, "modhost: %zu dialog answers were not used\n", session.dialogs->answersLeft());

    if (options.render.empty() && options.csv.empty()) return;
    // The render uses the module that ran beside the editor, already opened by openEditorSession,
    // and not a fresh one as renderPins does.
    ModuleInstance& audio = *session.audio;
    applyPinOptions(audio, {"Gate=gate:" + options.gate}, {});
    const int out = chooseOutputPin(audio, "");
    const double rate = options.session.rate;
    // Rounded to the nearest frame: 0.5 seconds at 44100 Hz are 22050 frames.
    const int64_t frames = renderToFiles(audio, out, std::llround(options.seconds * rate), options);
    std::printf("# rendered %lld samples of \"%s\" at %g Hz -> %s%s%s\n", static_cast<long long>(frames),
                audio.pins()[static_cast<size_t>(out)].name.c_str(), rate, options.render.c_str(),
                options.render.empty() || options.csv.empty() ? "" : ", ", options.csv.c_str());
}

// The options every editing command takes: the plug-in, the patch, the drawing area, the
// gestures.
void addSessionOptions(CLI::App& command, EditOptions& options, const char* patch_help)
{
    // The options are bound by reference and filled in during parsing, so the EditOptions object
    // must live longer than this call. Both callers hold it in a shared_ptr that their callback
    // captures.
    command.add_option("LIB", options.session.library, "plug-in library, or a JSON patch (its module with an editor)")
        ->required();
    command.add_option("--pin", options.session.pins, "NAME=VALUE kept with the patch before the editor starts");
    command.add_option("--patch", options.session.patch, patch_help);
    command.add_flag("--restored", options.session.restored, "the patch is restored: the editor keeps its pin values");
    command.add_option("--size", options.session.size, "drawing area as WIDTHxHEIGHT pixels (default 200x100)");
    command.add_option("-g,--gesture", options.gestures,
                       "press X,Y [FLAGS] | move X,Y [FLAGS] | release X,Y [FLAGS] | click X,Y [FLAGS] | "
                       "drag node N by DX,DY [FLAGS] | set NAME=VALUE; FLAGS: left+right+shift+ctrl or a number");
    command.add_option("--script", options.script, "file of gestures, one a line (run before --gesture ones)");
}

}  // namespace

void addEditCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("edit", "drive a module's editor with scripted mouse gestures");
    // Shared with the callback below, which keeps the object alive after this function returns and
    // until the parser runs it.
    auto options = std::make_shared<EditOptions>();
    addSessionOptions(*command, *options, "file of NAME=VALUE lines (as this command prints), or a JSON patch; implies --restored");
    command->add_option("--rate", options->session.rate, "sample rate in Hz")->check(finiteRange(1.0, 1.0e6));
    command->add_option("--block", options->session.block, "block size in frames")->check(CLI::Range(1, 1 << 20));
    command->add_flag("--log", options->log, "print every request the editor made");
    command->add_option("--render", options->render, "after editing, render the first audio output to this WAV file");
    command->add_option("--csv", options->csv, "after editing, render to this text file, frame,value per line");
    command->add_option("--gate", options->gate, "edges of pin \"Gate\" for the render as SECONDS:VALUE,...");
    // The longest render at the highest rate is 3600 x 1000000 = 3600000000 frames, more than 32
    // bits hold with a sign, hence the int64_t counts.
    command->add_option("--duration", options->seconds, "seconds to render")->check(finiteRange(0.0, 3600.0));
    command->add_flag("--hold", options->hold, "keep the last gesture's press (no release), as for --png");
    command->add_option("--png", options->png, "after editing, paint the editor into this PNG file");
    // Gives back a function to call after parsing, since the order of the dialog options is not
    // known before that.
    auto collect_answers = addDialogOptions(*command, options->session);
    command->callback([options, collect_answers] {
        // Must come before runEdit, which hands the session options with their answers to
        // openEditorSession.
        collect_answers();
        runEdit(*options);
    });
}

void addPaintCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("paint", "paint a module's editor into a PNG file, after scripted gestures");
    auto options = std::make_shared<EditOptions>();
    // Set here and by no option; it also makes output errors name -o in place of --png.
    options->paint_only = true;
    addSessionOptions(*command, *options, "file of NAME=VALUE lines (as modhost edit prints), or a JSON patch; implies --restored");
    command->add_flag("--hold", options->hold, "keep the last gesture's press, so that the held node's readout shows");
    command->add_option("-o,--output", options->png, "PNG file to write")->required();
    // No dialog options are registered for this command, so there are no answers to collect first.
    command->callback([options] { runEdit(*options); });
}

}  // namespace modhost::cli
