// modhost window: the plug-in's editor in a real window beside its audio module, on one
// pin store, as a host shows it; Space renders the envelope and plays it (or writes it);
// on close the pins can be saved as a patch.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/editor_session.h"
#include "cli/editor_window.h"
#include "modhost/audio_io.h"
#include "modhost/files.h"
#include "modhost/plugin_knowledge.h"

namespace modhost::cli {
namespace {

struct WindowOptions {
    EditorSessionOptions session;
    std::string save_patch;
    std::string gate = "0:1,0.5:0";
    double seconds = 1.0;
    std::string wav;
};

}  // namespace

std::string EditorView::title() const
{
    // What the title shows of the pins is the plug-in's own, for one the host knows.
    std::string title = "modhost window: " + m_name;
    if (const PluginKnowledge* knowledge = knowledgeOf(m_editor.library()); knowledge && knowledge->title)
        title += knowledge->title(m_editor);
    if (!m_lastPlay.empty()) title += " | " + m_lastPlay;
    return title;
}

namespace {

void runWindow(const WindowOptions& options)
{
    // The patch is saved at close, after the user's edits: refuse at once a path that
    // could not take it. --save-patch may name the --patch it came from: that is saving
    // the patch, and it was read in full before.
    std::vector<NamedFile> inputs = sessionInputs(options.session);
    std::vector<NamedFile> wav_inputs = inputs;
    std::erase_if(inputs, [](const NamedFile& input) { return input.what == "the patch"; });
    checkOutputs({{options.save_patch, "--save-patch"}}, inputs);
    checkOutputs({{options.wav, "--wav"}}, wav_inputs);
    checkOutputs({{options.wav, "--wav"}, {options.save_patch, "--save-patch"}}, {});
    EditorSession session = openEditorSession(options.session);
    auto play = [&]() -> std::string {
        const std::vector<float> samples = renderPins(session, options.gate, options.seconds);
        const int rate = static_cast<int>(session.audio->sampleRate());
        std::string why;
        if (options.wav.empty() && playSamples(samples, rate, &why)) return "played";
        const std::string path = options.wav.empty() ? std::string("modhost-window.wav") : options.wav;
        std::string error;
        if (!writeWavFloat(path, samples, rate, &error)) return error;
        std::printf("wrote %zu samples to %s%s\n", samples.size(), path.c_str(),
                    options.wav.empty() ? (" (no audio device: " + why + ")").c_str() : "");
        std::fflush(stdout);
        return "wrote " + path;
    };
    const std::string name = utf8OfPath(pathOfUtf8(session.audio_session.library->path()).stem());
    EditorView view(*session.editor, name, play);
    const WindowInfo area = session.editor->window();
    const std::string failure = runEditorWindow(view, area.width, area.height);
    if (!failure.empty()) throw CommandError(failure);

    if (options.save_patch.empty()) return;
    writePatchFile(session, options.save_patch, options.gate, options.seconds);
    std::printf("patch written to %s\n", options.save_patch.c_str());
}

}  // namespace

void addWindowCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("window", "open a module's editor in a window beside its audio module");
    auto options = std::make_shared<WindowOptions>();
    options->session.size = "400x200";
    command->add_option("LIB", options->session.library, "plug-in library, or a JSON patch (its module with an editor)")
        ->required();
    command->add_option("--pin", options->session.pins, "NAME=VALUE kept with the patch before the editor starts");
    command->add_option("--patch", options->session.patch, "file of NAME=VALUE lines (as modhost edit prints), or a JSON patch");
    command->add_option("--size", options->session.size, "drawing area as WIDTHxHEIGHT pixels (default 400x200)");
    command->add_option("--save-patch", options->save_patch,
                        "on close, write the pins to this file: a JSON patch (.json) that render, edit and paint read "
                        "(from a --patch patch: the whole patch, this module's pins in it), or NAME=VALUE lines");
    command->add_option("--rate", options->session.rate, "sample rate in Hz")->check(finiteRange(1.0, 1.0e6));
    command->add_option("--block", options->session.block, "block size in frames")->check(CLI::Range(1, 1 << 20));
    command->add_option("--gate", options->gate, "edges of pin \"Gate\" for Space's render as SECONDS:VALUE,...");
    command->add_option("--duration", options->seconds, "seconds Space renders")->check(finiteRange(0.0, 60.0));
    command->add_option("--wav", options->wav, "Space writes the render to this WAV file instead of playing it");
    auto collect_answers = addDialogOptions(*command, options->session);
    command->callback([options, collect_answers] {
        collect_answers();
        runWindow(*options);
    });
}

}  // namespace modhost::cli
