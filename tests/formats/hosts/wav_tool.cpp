// The real-host tests' audio files: inputs written, outputs compared sample for sample.
//   wav_tool gate OUT.wav RATE SECONDS S:V,S:V,...   a gate held at V from each S on (0 before)
//   wav_tool noise OUT.wav RATE SECONDS SEED AMP [CHANNELS]
//                                                    uniform noise in [-AMP, AMP), reproducible,
//                                                    in the first of CHANNELS (the others silent)
//   wav_tool frames FILE.wav                         prints its length in frames
//   wav_tool finite FILE.wav                         exit 0 when every sample is a finite number
//   wav_tool equal A.wav B.wav [--skip-a N] [--skip-b N] [--channel-a C] [--channel-b C] [--frames N]
//   wav_tool differ A.wav B.wav (the same options)
// equal: the float samples bit for bit (channel C of each, after its N skipped frames) over
// --frames frames, or over both whole rests, which must then be as long; at least one
// compared sample must be non-zero, so that two silent files never pass. differ: at
// least one compared sample differs. Exit 0 when the claim holds, 1 when not, 2 for bad
// input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "loader_common.h"

namespace {

using hosts::Audio;

int fail(const std::string& message, int code)
{
    std::fprintf(stderr, "wav_tool: %s\n", message.c_str());
    return code;
}

bool number(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end && end != text && *end == '\0';
}

int writeGenerated(const std::string& path, double rate, const std::vector<float>& samples, int channels = 1)
{
    Audio audio;
    audio.channels = channels;
    audio.frames = static_cast<int>(samples.size());
    audio.samples.assign(samples.size() * static_cast<size_t>(channels), 0.0f);
    for (size_t f = 0; f < samples.size(); ++f) audio.samples[f * static_cast<size_t>(channels)] = samples[f];
    std::string error;
    if (!hosts::writeWav(path, audio, rate, error)) return fail(error, 2);
    return 0;
}

int gate(int argc, char** argv)
{
    double rate = 0, seconds = 0;
    if (argc != 6 || !number(argv[3], rate) || !number(argv[4], seconds) || rate < 1 || seconds <= 0)
        return fail("usage: gate OUT.wav RATE SECONDS S:V,...", 2);
    std::vector<float> samples(static_cast<size_t>(rate * seconds + 0.5), 0.0f);
    std::stringstream edges(argv[5]);
    std::string edge;
    while (std::getline(edges, edge, ',')) {
        const size_t colon = edge.find(':');
        double at = 0, value = 0;
        if (colon == std::string::npos || !number(edge.substr(0, colon).c_str(), at) ||
            !number(edge.substr(colon + 1).c_str(), value) || at < 0)
            return fail("bad edge " + edge, 2);
        for (size_t f = static_cast<size_t>(at * rate + 0.5); f < samples.size(); ++f)
            samples[f] = static_cast<float>(value);
    }
    return writeGenerated(argv[2], rate, samples);
}

int noise(int argc, char** argv)
{
    double rate = 0, seconds = 0, seed = 0, amplitude = 0, channels = 1;
    if ((argc != 7 && argc != 8) || !number(argv[3], rate) || !number(argv[4], seconds) || !number(argv[5], seed) ||
        !number(argv[6], amplitude) || (argc == 8 && !number(argv[7], channels)) || rate < 1 || seconds <= 0 ||
        channels < 1 || channels > 64)
        return fail("usage: noise OUT.wav RATE SECONDS SEED AMP [CHANNELS]", 2);
    std::vector<float> samples(static_cast<size_t>(rate * seconds + 0.5));
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1u;
    for (float& sample : samples) {
        state = state * 1664525u + 1013904223u;  // a plain LCG: the same file on every machine
        sample = static_cast<float>(amplitude * ((state >> 8) / 8388608.0 - 1.0));
    }
    return writeGenerated(argv[2], rate, samples, static_cast<int>(channels));
}

int compare(int argc, char** argv, bool want_equal)
{
    if (argc < 4) return fail("usage: equal|differ A.wav B.wav [options]", 2);
    long skip[2] = {0, 0}, channel[2] = {0, 0}, frames = -1;
    for (int n = 4; n < argc; n += 2) {
        if (n + 1 >= argc) return fail(std::string("no value for ") + argv[n], 2);
        const std::string option = argv[n];
        double value = 0;
        if (!number(argv[n + 1], value) || value < 0) return fail("bad value for " + option, 2);
        const long whole = static_cast<long>(value);
        if (option == "--skip-a") skip[0] = whole;
        else if (option == "--skip-b") skip[1] = whole;
        else if (option == "--channel-a") channel[0] = whole;
        else if (option == "--channel-b") channel[1] = whole;
        else if (option == "--frames") frames = whole;
        else return fail("unknown option " + option, 2);
    }
    Audio audio[2];
    std::string error;
    for (int k = 0; k < 2; ++k) {
        if (!hosts::readWav(argv[2 + k], audio[k], error)) return fail(error, 2);
        if (channel[k] >= audio[k].channels) return fail(std::string("no such channel in ") + argv[2 + k], 2);
    }
    const long rest[2] = {audio[0].frames - skip[0], audio[1].frames - skip[1]};
    if (frames < 0) {
        if (rest[0] != rest[1]) {
            std::fprintf(stderr, "wav_tool: %ld frames against %ld\n", rest[0], rest[1]);
            return 1;
        }
        frames = rest[0];
    }
    if (frames <= 0 || rest[0] < frames || rest[1] < frames) return fail("fewer frames than compared", 1);
    long differing = 0, first = -1, nonzero = 0;
    float first_a = 0, first_b = 0;
    for (long f = 0; f < frames; ++f) {
        const float a = audio[0].samples[static_cast<size_t>((skip[0] + f) * audio[0].channels + channel[0])];
        const float b = audio[1].samples[static_cast<size_t>((skip[1] + f) * audio[1].channels + channel[1])];
        nonzero += a != 0.0f || b != 0.0f;
        if (std::memcmp(&a, &b, sizeof a) == 0) continue;
        if (first < 0) first = f, first_a = a, first_b = b;
        ++differing;
    }
    std::printf("%ld frames compared, %ld differ, %ld non-zero\n", frames, differing, nonzero);
    if (differing) std::printf("first difference at frame %ld: %.9g against %.9g\n", first, first_a, first_b);
    if (want_equal) return differing == 0 && nonzero > 0 ? 0 : 1;
    return differing > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "gate") return gate(argc, argv);
    if (command == "noise") return noise(argc, argv);
    if (command == "frames" && argc == 3) {
        Audio audio;
        std::string error;
        if (!hosts::readWav(argv[2], audio, error)) return fail(error, 2);
        std::printf("%d\n", audio.frames);
        return 0;
    }
    if (command == "finite" && argc == 3) {
        Audio audio;
        std::string error;
        if (!hosts::readWav(argv[2], audio, error)) return fail(error, 2);
        for (float sample : audio.samples) {
            if (!std::isfinite(sample)) return fail(std::string(argv[2]) + " holds a sample that is not finite", 1);
        }
        return audio.frames > 0 ? 0 : fail(std::string(argv[2]) + " is empty", 1);
    }
    if (command == "equal") return compare(argc, argv, true);
    if (command == "differ") return compare(argc, argv, false);
    return fail("usage: wav_tool gate|noise|frames|finite|equal|differ ...", 2);
}
