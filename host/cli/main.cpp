// modhost: loads plug-ins of this interface and drives them from the command line.
#include <cstdio>

#include "commands.h"

int main(int argc, char** argv)
{
    CLI::App app{"modhost - substitute host for the plug-ins of this module interface"};
    // A path such as /work/patch.json names a file, on Windows too, not an option.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    modhost::cli::addInfoCommand(app);
    modhost::cli::addRenderCommand(app);
    modhost::cli::addResponseCommand(app);
    modhost::cli::addEditCommand(app);
    modhost::cli::addPaintCommand(app);
    modhost::cli::addWindowCommand(app);
    modhost::cli::addValidateCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const modhost::cli::CommandError& e) {
        std::fprintf(stderr, "modhost: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "modhost: %s\n", e.what());
        return 2;
    }
    return 0;
}
