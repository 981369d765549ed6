// What the VST3 and CLAP loaders share: the command line, WAV files in and out, and the
// state chunk both formats' glue reads.
//   LOADER PLUGIN --input IN.wav --output OUT.wav [--rate HZ] [--block FRAMES]
//          [--param NAME=VALUE]... [--state KEY=VALUE]...
// PLUGIN is the bundle (Name.vst3, Name.clap) or the binary inside it. Input channel k
// feeds the plug-in's k-th audio input; inputs past the file's channels read silence.
// Every output channel goes to OUT.wav, 32-bit float at the given rate.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hosts {

struct RenderRequest {
    std::string plugin;
    std::string input;
    std::string output;
    double sample_rate = 48000.0;
    int block = 256;
    std::vector<std::pair<std::string, double>> params;       // by name or symbol, plain value
    std::vector<std::pair<std::string, std::string>> states;  // by state key
};

// False with a message for a bad command line; the input is read and the output checked
// (a writable folder, not the input itself) before anything loads.
bool parseRequest(int argc, char** argv, RenderRequest& request, std::string& error);

struct Audio {
    int channels = 0;
    int frames = 0;
    std::vector<float> samples;  // frame-major, channels interleaved
};

bool readWav(const std::string& path, Audio& audio, std::string& error);
// Writes beside the path and renames over it after a checked close.
bool writeWav(const std::string& path, const Audio& audio, double sample_rate, std::string& error);

// The chunk the plug-ins' glue saves and loads: its string states as NUL-separated key and
// value between begin and end markers, ended by 0xFE.
std::string stateChunk(const std::vector<std::pair<std::string, std::string>>& states);

// A parameter's name or symbol as the symbol the plug-in's glue derives from it, so the
// command line may name either.
std::string symbolKey(std::string_view name);

}  // namespace hosts
