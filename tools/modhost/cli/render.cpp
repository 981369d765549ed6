// modhost render: a patch file, or one library's module with its pins from the command
// line (made into a patch of one module), rendered as a stream to files.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/pin_options.h"
#include "modhost/files.h"
#include "modhost/patch_runner.h"
#include "modhost/progress.h"

namespace modhost::cli {
namespace {

// The command line's values, for both kinds of LIB. A patch uses only `library`, `plugins` and,
// when they were given, `block` and `seconds`; renderPatch refuses the options that belong to a
// library.
struct RenderOptions {
    std::string library;
    std::vector<std::string> pins;
    std::vector<std::string> changes;
    std::string gate;
    double rate = 44100.0;
    int block = 64;
    double seconds = 1.0;
    std::string output_pin;
    std::string wav;
    std::string csv;
    std::string raw;
    std::string plugins;
};

// The extension decides alone, before anything is opened, and must match exactly: "song.json" is a
// patch, and a name ending in anything else is loaded as a library.
bool isPatchFile(const std::string& path) { return pathOfUtf8(path).extension() == ".json"; }

// The command line as a patch of one module, written where the options say.
Patch patchOfOptions(const RenderOptions& options)
{
    Patch patch;
    patch.sample_rate = options.rate;
    patch.block_size = options.block;
    patch.seconds = options.seconds;

    PatchModule module;
    // The file name without folder and extension, "filter" for "plugins/filter.dll". It names the
    // module, which the outputs below refer to, and the default WAV file.
    module.name = utf8OfPath(pathOfUtf8(options.library).stem());
    module.library = options.library;
    for (const std::string& text : options.pins) module.pins.push_back(splitSetting(text));
    // --gate is short for a --pin setting: "0:1,0.5:0" becomes the source "gate:0:1,0.5:0" on the
    // pin "Gate", placed after the settings from --pin.
    if (!options.gate.empty()) module.pins.push_back({"Gate", "gate:" + options.gate, {}});
    // Only the form and the time are checked here, as no library is loaded yet; whether the pin
    // exists and takes the value cannot be known at this point.
    for (const std::string& text : options.changes) {
        std::string after;
        const double seconds = changeTime(text, after);
        const PinSetting setting = splitSetting(after);
        module.changes.push_back({seconds, setting.pin, setting.value, {}});
    }
    // The patch gets a copy, so `module` and its name can still be used for the outputs.
    patch.modules.push_back(module);

    // An empty --output goes into the patch as an empty pin name. All the formats asked for write
    // this same pin.
    const PinRef from{module.name, options.output_pin};
    std::string wav = options.wav;
    // A WAV file is the default only when no format was asked for: --csv alone writes no WAV. The
    // patch therefore has at least one output, which renderLibrary relies on.
    if (wav.empty() && options.csv.empty() && options.raw.empty()) wav = module.name + ".wav";
    if (!wav.empty()) patch.outputs.push_back({from, OutputFormat::Wav, wav, {}});
    if (!options.csv.empty()) patch.outputs.push_back({from, OutputFormat::Csv, options.csv, {}});
    if (!options.raw.empty()) patch.outputs.push_back({from, OutputFormat::Raw, options.raw, {}});
    return patch;
}

// Runs the whole patch, for a library and a patch file alike. Progress goes to stderr, so that
// stdout carries only the summary printed afterwards. The callback holds the bar by reference, so
// the bar has to outlive renderAll.
void render(PatchRunner& runner)
{
    ProgressBar bar(stderr, isTerminal(stderr), runner.sampleRate());
    runner.renderAll([&bar](int64_t done, int64_t total) { bar.update(done, total); });
    bar.finish();
    runner.finish();
}

// The time asleep is samples over rate: 22050 samples at 44100 Hz show as 0.500 s. The casts to
// long long fit the %lld format on platforms where int64_t is another type.
std::string statsText(const RunStats& stats, double rate)
{
    char text[256];
    std::snprintf(text, sizeof text, "%lld process calls, %lld stretches, %lld samples asleep (%.3f s), %lld sleep requests",
                  static_cast<long long>(stats.process_calls), static_cast<long long>(stats.stretches),
                  static_cast<long long>(stats.frames_asleep), static_cast<double>(stats.frames_asleep) / rate,
                  static_cast<long long>(stats.sleep_requests));
    return text;
}

void renderLibrary(const RenderOptions& options)
{
    const Patch patch = patchOfOptions(options);
    PatchRunner runner(patch);
    render(runner);

    // front() needs a module here and an output on the next line; patchOfOptions puts exactly one
    // module and at least one output in the patch.
    const AudioHost& host = *runner.modules().front().host;
    // Asked of the runner, not taken from the options, where the name is empty when the user left
    // the choice open.
    const std::string pin_name = runner.outputs().front().pin;
    std::string written;
    for (const PatchOutput& output : patch.outputs) written += (written.empty() ? "" : ", ") + output.path;
    std::printf("rendered %lld samples of \"%s\" at %g Hz: %s -> %s\n", static_cast<long long>(runner.framesDone()),
                pin_name.c_str(), options.rate, statsText(host.stats(), options.rate).c_str(), written.c_str());
}

void renderPatch(const RenderOptions& options, const CLI::App& command)
{
    // The count tells an option that was given from one left at its default, which the values
    // cannot: "--rate 44100" equals the default and is still refused.
    for (const char* only_for_a_library : {"--pin", "--set", "--gate", "--rate", "--output", "--wav", "--csv", "--raw"}) {
        if (command.count(only_for_a_library) > 0)
            throw CommandError(std::string(only_for_a_library) + " is for a library; a patch says it in its file");
    }
    Patch patch = readPatchFile(options.library);
    patch.file = options.library;
    // Overrides the patch only when the option was given; otherwise the defaults of 64 frames and
    // one second would replace what the patch file says.
    if (command.count("--block") > 0) patch.block_size = options.block;
    if (command.count("--duration") > 0) patch.seconds = options.seconds;
    PatchRunner runner(patch, options.plugins);
    render(runner);

    std::printf("rendered %lld samples at %g Hz through %zu modules\n", static_cast<long long>(runner.framesDone()),
                patch.sample_rate, runner.modules().size());
    // A patch has a host for each module, so the statistics are listed per module, where
    // renderLibrary has just one line.
    for (const auto& module : runner.modules())
        std::printf("  %s: %s\n", module.name.c_str(), statsText(module.host->stats(), patch.sample_rate).c_str());
    for (const auto& output : runner.outputs())
        std::printf("  wrote %s.%s -> %s\n", output.module.c_str(), output.pin.c_str(), output.path.c_str());
}

}  // namespace

void addRenderCommand(CLI::App& app)
{
    auto* command = app.add_subcommand(
        "render", "run a patch file (PATCH.json), or an audio module of a library, and write its outputs");
    // Shared with the callback, which runs during parsing, after this function and its locals are
    // gone.
    auto options = std::make_shared<RenderOptions>();
    command->add_option("LIB", options->library, "plug-in library, or a patch file ending in .json")->required();
    command->add_option("--pin", options->pins,
                        "NAME=VALUE; audio inputs take a source: a constant, gate:S:V,..., ramp:A:B:S, "
                        "noise:SEED[:AMP], sine:HZ[:AMP], saw:HZ[:AMP], sweep:F0:F1:S[:AMP], impulse[:S[:AMP]], "
                        "file:PATH");
    command->add_option("--set", options->changes, "SECONDS:NAME=VALUE, a pin change at a later time");
    command->add_option("--gate", options->gate, "edges of pin \"Gate\" as SECONDS:VALUE,...");
    command->add_option("--rate", options->rate, "sample rate in Hz")->check(finiteRange(kLowestRate, kHighestRate));
    command->add_option("--block", options->block, "block size in frames")->check(CLI::Range(1, kLargestBlock));
    command->add_option("--duration", options->seconds, "seconds to render")->check(finiteRange(0.0, 3600.0));
    command->add_option("--output", options->output_pin, "output pin to write (default: the first audio output)");
    command->add_option("--wav", options->wav, "32-bit float WAV file to write");
    command->add_option("--csv", options->csv, "text file to write, frame,value per line");
    command->add_option("--raw", options->raw, "raw little-endian float file to write");
    command->add_option("--plugins", options->plugins,
                        "for a patch: take every library from this folder, by its file name, and refuse one that "
                        "leads out of it");
    command->footer(
        "A patch is code: rendering it loads and runs every library it names (a library's own code runs as it "
        "loads, before any check of it) and writes each output to the path it gives. Render only patches you "
        "trust, or pin the libraries to one folder with --plugins DIR.");
    // The command itself is captured as well, since telling given options from defaults needs its
    // counts. It is a plain pointer: the app owns the command and outlives the parse.
    command->callback([options, command] {
        try {
            if (isPatchFile(options->library))
                renderPatch(*options, *command);
            else if (command->count("--plugins") > 0)
                throw CommandError("--plugins is for a patch file");
            else
                renderLibrary(*options);
        } catch (const PatchError& e) {
            // Problems with a patch, also one made from the command line, leave as CommandError,
            // for which main returns 1; another std::exception would make it return 2.
            throw CommandError(e.what());
        }
    });
}

}  // namespace modhost::cli
