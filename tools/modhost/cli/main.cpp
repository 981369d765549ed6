// modhost: loads plug-ins of this interface and drives them from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"

#if defined(_WIN32)
#include <windows.h>

#include "modhost/files.h"

namespace {

// The arguments as the user typed them: Windows hands a program its command line in
// UTF-16, and the narrow argv in the ANSI code page, which cannot hold every name.
std::vector<std::string> utf8Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(modhost::utf8OfPath(std::filesystem::path(wide[i])));
    LocalFree(wide);
    return arguments;
}

// A plug-in that crashes ends the tool with a message and a failure, whether or not a
// debugger would start, and never with the exit code of success.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0;
    const void* address = exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionAddress : nullptr;
    std::fprintf(stderr, "modhost: crashed: exception 0x%08lx at %p\n", static_cast<unsigned long>(code), address);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), code != 0 ? code : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
#endif

int main(int argc, char** argv)
{
#if defined(_WIN32)
    SetUnhandledExceptionFilter(reportCrash);
    std::vector<std::string> arguments = utf8Arguments();
    std::vector<char*> utf8_argv;
    for (std::string& argument : arguments) utf8_argv.push_back(argument.data());
    if (!utf8_argv.empty()) {
        argc = static_cast<int>(utf8_argv.size());
        utf8_argv.push_back(nullptr);
        argv = utf8_argv.data();
    }
#endif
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
