// `modhost response`: a filter's measured frequency response, from an impulse through
// the real plug-in and a DFT of what comes out.
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/pin_options.h"
#include "modhost/audio_host.h"

namespace modhost::cli {
namespace {

// Samples times frequencies: the work of the measurement, about a second at most.
constexpr double kLargestWork = double(1 << 28);

// `points` counts only while `frequencies` is empty. `length` is the number of samples run after
// the impulse starts, and so how much of a long decay is measured.
struct ResponseOptions {
    std::string library;
    std::vector<std::string> pins;
    double rate = 44100.0;
    int block = 64;
    int points = 31;
    std::string frequencies;
    int length = 65536;
    std::string input_pin = "Input";
    std::string output_pin;
};

// A list from --freq keeps its order and its duplicates; without one, the frequencies are computed
// from the rate and the number of points.
std::vector<double> chosenFrequencies(const ResponseOptions& options)
{
    std::vector<double> hz;
    if (!options.frequencies.empty()) {
        std::stringstream list(options.frequencies);
        std::string item;
        while (std::getline(list, item, ',')) {
            char* end = nullptr;
            const double f = std::strtod(item.c_str(), &end);
            // An empty item, as in "100,,200", and trailing text, as in "100x", are refused. The
            // negated comparisons also catch NaN, which strtod accepts. Exactly half the rate is
            // allowed.
            if (item.empty() || *end != '\0' || !(f >= 0.0) || !(f <= options.rate / 2))
                throw CommandError("bad frequency \"" + item + "\" (want 0 to half the sample rate)");
            hz.push_back(f);
        }
        return hz;
    }
    // Logarithmically spaced from 10 Hz to just below Nyquist.
    const double lo = 10.0, hi = options.rate * 0.5 * 0.98;
    // Equal ratios between neighbours: at 44100 Hz the top is 21609 Hz, so three points are 10,
    // about 464.9 and 21609. A single point is handled apart, as n - 1 would divide by zero.
    const int n = options.points;
    for (int i = 0; i < n; ++i) hz.push_back(n == 1 ? lo : lo * std::pow(hi / lo, static_cast<double>(i) / (n - 1)));
    return hz;
}

void runResponse(const ResponseOptions& options)
{
    AudioSession session = openAudioSession(options.library, options.rate, options.block);
    AudioHost* host = session.host.get();

    const int input = host->findPin(options.input_pin);
    if (input < 0 || host->pins()[static_cast<size_t>(input)].data_type != PinAudio)
        throw CommandError("no audio input pin \"" + options.input_pin + "\"");
    applyPinOptions(*host, options.pins, {});
    // Set after the pin options, so that the impulse is the last source given to this input even
    // if --pin names it too. It is a single 1.0 at sample 0, which makes the output the impulse
    // response itself.
    host->setSource(input, makeImpulse(0, 1.0f));
    const int out = chooseOutputPin(*host, options.output_pin);
    const std::vector<double> hz = chosenFrequencies(options);
    // Checked before the plug-in runs. The product is taken in double, because 2^24 samples times
    // 100000 points would overflow an int. The default, 65536 x 31 = 2031616, is far below the
    // limit.
    if (static_cast<double>(options.length) * static_cast<double>(hz.size()) > kLargestWork)
        throw CommandError("--length times the number of frequencies is at most 2^28 (" +
                           std::to_string(options.length) + " x " + std::to_string(hz.size()) + " asked)");

    host->open();
    host->run(options.length);
    // The sums below go by the size of this output and not by options.length.
    const std::vector<float>& h = host->output(out);

    std::printf("# impulse response of %zu samples at %g Hz\n", h.size(), options.rate);
    std::printf("# %12s %10s %9s\n", "Hz", "dB", "degrees");
    for (double f : hz) {
        // H(e^jw) = sum h[n] e^(-jwn). The unit phasor turns by one step a sample and is
        // taken afresh every kResync samples, so rounding cannot build up.
        const double w = 2.0 * std::numbers::pi * f / options.rate;
        // One sample's turn, clockwise because of the minus in the exponent. At 11025 Hz and a
        // rate of 44100, w is pi/2 and the phasor runs 1, -j, -1, j.
        const double step_re = std::cos(w), step_im = -std::sin(w);
        double re = 0.0, im = 0.0, p_re = 1.0, p_im = 0.0;
        constexpr size_t kResync = 1024;
        for (size_t n = 0; n < h.size(); ++n) {
            if (n % kResync == 0) {
                p_re = std::cos(w * static_cast<double>(n));
                p_im = -std::sin(w * static_cast<double>(n));
            }
            re += h[n] * p_re;
            im += h[n] * p_im;
            // Held aside because the new imaginary part still needs the old real part; storing it
            // in p_re at once would spoil the rotation.
            const double next_re = p_re * step_re - p_im * step_im;
            p_im = p_re * step_im + p_im * step_re;
            p_re = next_re;
        }
        const double magnitude = std::hypot(re, im);
        // A magnitude of 0.5 gives -6.0206 dB. A sum of exactly zero is given as minus infinity
        // without a call to log10.
        const double db = magnitude > 0.0 ? 20.0 * std::log10(magnitude) : -HUGE_VAL;
        // The phase is wrapped to -180 to 180 degrees: at a quarter of the rate, a delay of one
        // sample shows -90, and one of three samples shows 90 instead of -270.
        const double degrees = std::atan2(im, re) * 180.0 / std::numbers::pi;
        std::printf("%14.3f %10.4f %9.3f\n", f, db, degrees);
    }
}

}  // namespace

void addResponseCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("response", "measure a filter's magnitude and phase response");
    auto options = std::make_shared<ResponseOptions>();
    command->add_option("LIB", options->library, "plug-in library")->required();
    command->add_option("--pin", options->pins,
                        "NAME=VALUE; parameter pins of audio type take a source in their stream units "
                        "(a constant, ramp:A:B:S, ...)");
    command->add_option("--rate", options->rate, "sample rate in Hz")->check(finiteRange(1.0, 1.0e6));
    command->add_option("--block", options->block, "block size in frames")->check(CLI::Range(1, 1 << 20));
    auto* points = command->add_option("--points", options->points,
                                       "number of log-spaced frequencies (1 to 100000; --length x points at most 2^28)")
                       ->check(CLI::Range(1, 100000));
    auto* freq = command->add_option("--freq", options->frequencies, "frequencies in Hz, F1,F2,...");
    // The parser refuses --points together with --freq, so chosenFrequencies never has to ignore a
    // number of points the user gave.
    points->excludes(freq);
    command->add_option("--length", options->length, "impulse response length in samples (1 to 2^24)")
        ->check(CLI::Range(1, 1 << 24));
    command->add_option("--input", options->input_pin, "audio input that takes the impulse");
    command->add_option("--output", options->output_pin, "output pin to measure (default: the first audio output)");
    command->callback([options] { runResponse(*options); });
}

}  // namespace modhost::cli
