// The subcommands of modhost; each registers its options and its action.
#pragma once

#include <CLI/CLI.hpp>

namespace modhost::cli {

void addInfoCommand(CLI::App& app);
void addRenderCommand(CLI::App& app);
void addResponseCommand(CLI::App& app);
void addEditCommand(CLI::App& app);

// Thrown by a command for a failure the user should read; main prints it and exits 1.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace modhost::cli
