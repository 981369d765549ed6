// The subcommands of modhost; each registers its options and its action.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "modhost/audio_host.h"
#include "modhost/library.h"

namespace modhost::cli {

void addInfoCommand(CLI::App& app);
void addRenderCommand(CLI::App& app);
void addResponseCommand(CLI::App& app);
void addEditCommand(CLI::App& app);
void addPaintCommand(CLI::App& app);
void addWindowCommand(CLI::App& app);
void addValidateCommand(CLI::App& app);

// Thrown by a command for a failure the user should read; main prints it and exits 1.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A number option that must be finite and within [least, most]: NaN and infinities are
// refused, which a plain range check lets through.
CLI::Validator finiteRange(double least, double most);

// The longest time any option may name, in seconds: far beyond any render, and small
// enough that every time converts to a frame count exactly at any sample rate.
inline constexpr double kLongestSeconds = 1e7;

// A plug-in library and the audio object of its module, at a sample rate and block
// size: the start every command that drives a module shares.
struct AudioSession {
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<AudioHost> host;
};
AudioSession openAudioSession(const std::string& path, double rate, int block);

// The lines of a text file, without blanks and "#" comments; refuses folders, files
// that are not text and files beyond a size no script or patch comes near.
std::vector<std::string> readScriptLines(const std::string& path, const char* what);

// "WIDTHxHEIGHT", each from 0 to kLargestSide pixels.
inline constexpr int32_t kLargestSide = 32767;
void parseSize(const std::string& text, int32_t& width, int32_t& height);

}  // namespace modhost::cli
