/*
 * Runs one audio module without an editor for a set time and writes one of its outputs to files.
 * The command's options are collected in a struct, and runRender starts once parsing has
 * succeeded. It sets the pins and scheduled changes before opening the module, runs it in one go,
 * and then writes each format asked for from the same samples. A closing line reports how much the
 * module processed and slept.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "modhost/audio_host.h"
#include "modhost/audio_io.h"
#include "pin_options.h"

namespace modhost::cli {
namespace {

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
};

void runRender(const RenderOptions& options)
{
    AudioSession session = openAudioSession(options.library, options.rate, options.block);
    AudioHost* host = session.host.get();
    std::string error;

    std::vector<std::string> pins = options.pins;
    // A shorthand for a --pin setting: --gate 0:1,0.5:0 becomes "Gate=gate:0:1,0.5:0". It is added
    // to a copy of the list, after the settings given with --pin.
    if (!options.gate.empty()) pins.push_back("Gate=gate:" + options.gate);
    applyPinOptions(*host, pins, options.changes);

    const int out = chooseOutputPin(*host, options.output_pin);
    host->open();
    // Rounded to the nearest frame, so a product just below a whole number doesn't lose one; 2 s
    // at 48000 Hz is 96000 frames.
    const auto frames = static_cast<int64_t>(std::llround(options.seconds * options.rate));
    host->run(frames);

    const std::vector<float>& samples = host->output(out);
    std::string wav = options.wav;
    // Only when no file of any format was named does the render get a default: /lib/synth.so is
    // written to synth.wav in the current directory. With --csv alone, no WAV file appears.
    if (wav.empty() && options.csv.empty() && options.raw.empty())
        wav = std::filesystem::path(options.library).stem().string() + ".wav";
    // The files are written one after another, and the first failure ends the command; those
    // already written stay.
    if (!wav.empty() && !writeWavFloat(wav, samples, static_cast<int>(options.rate), &error)) throw CommandError(error);
    if (!options.csv.empty() && !writeCsv(options.csv, samples, &error)) throw CommandError(error);
    if (!options.raw.empty() && !writeRawFloat(options.raw, samples, &error)) throw CommandError(error);

    const RunStats& stats = host->stats();
    std::string written;
    // Joins the paths in the order they were written, with a comma between them and the unused
    // ones left out.
    for (const std::string* path : std::initializer_list<const std::string*>{&wav, &options.csv, &options.raw})
        if (!path->empty()) written += (written.empty() ? "" : ", ") + *path;
    // Sleep is counted in samples and divided by the rate for seconds: 22050 at 44100 Hz is shown
    // as 0.500 s.
    std::printf("rendered %lld samples of \"%s\" at %g Hz: %lld process calls, %lld stretches, "
                "%lld samples asleep (%.3f s), %lld sleep requests -> %s\n",
                static_cast<long long>(samples.size()), host->pins()[static_cast<size_t>(out)].name.c_str(), options.rate,
                static_cast<long long>(stats.process_calls), static_cast<long long>(stats.stretches),
                static_cast<long long>(stats.frames_asleep), static_cast<double>(stats.frames_asleep) / options.rate,
                static_cast<long long>(stats.sleep_requests), written.c_str());
}

}  // namespace

// The callback's copy of the shared pointer keeps the fields alive that CLI11 fills while parsing,
// after this function has returned.
void addRenderCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("render", "run an audio module and write one of its outputs");
    auto options = std::make_shared<RenderOptions>();
    command->add_option("LIB", options->library, "plug-in library")->required();
    command->add_option("--pin", options->pins,
                        "NAME=VALUE; audio inputs take a source: a constant, gate:S:V,..., ramp:A:B:S, "
                        "noise:SEED[:AMP], sine:HZ[:AMP], sweep:F0:F1:S[:AMP], impulse[:S[:AMP]], file:PATH");
    command->add_option("--set", options->changes, "SECONDS:NAME=VALUE, a pin change at a later time");
    command->add_option("--gate", options->gate, "edges of pin \"Gate\" as SECONDS:VALUE,...");
    command->add_option("--rate", options->rate, "sample rate in Hz")->check(finiteRange(1.0, 1.0e6));
    command->add_option("--block", options->block, "block size in frames")->check(CLI::Range(1, 1 << 20));
    command->add_option("--duration", options->seconds, "seconds to render")->check(finiteRange(0.0, 3600.0));
    command->add_option("--output", options->output_pin, "output pin to write (default: the first audio output)");
    command->add_option("--wav", options->wav, "32-bit float WAV file to write");
    command->add_option("--csv", options->csv, "text file to write, frame,value per line");
    command->add_option("--raw", options->raw, "raw little-endian float file to write");
    command->callback([options] { runRender(*options); });
}

}  // namespace modhost::cli
