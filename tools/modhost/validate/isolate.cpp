// A check in a process of its own: natively a fork that hands its result back through a
// pipe; on Windows, where there is no fork, the program runs itself for that one check
// (--only NAME) and writes its report to a file. Either way a crash or an overrun is
// told by the check's name and the other checks still run.
#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <string>

#include "modhost/files.h"
#include "validate/validator.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace modhost::validate {
namespace {

CheckResult crashed(const Check& check, std::string what, const Options&)
{
    CheckResult result;
    result.name = check.name;
    result.outcome = Outcome::Failed;
    result.failures.push_back(std::move(what));
    return result;
}

}  // namespace

#if defined(_WIN32)

namespace {

// One argument as the Windows C runtime splits a command line: quoted, with the
// backslashes before a quote doubled.
std::string quoteArgument(const std::string& argument)
{
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string readWholeFile(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// This program run again with the library and `arguments`, its report written to a file
// of its own; the file's text, or why there is none.
struct ChildRun {
    std::string failure;  // could not start it
    bool overran = false;
    DWORD code = 0;
    std::string report;
};

ChildRun runSelf(const Options& options, const std::string& arguments)
{
    ChildRun run;
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        run.failure = "could not find this program to run the check in";
        return run;
    }
    char folder[MAX_PATH];
    if (!GetTempPathA(MAX_PATH, folder)) {
        run.failure = "no folder for the check's report";
        return run;
    }
    static int serial = 0;
    const std::string report = std::string(folder) + "modhost_validate_" + std::to_string(GetCurrentProcessId()) + "_" +
                               std::to_string(++serial) + ".json";

    std::string command = quoteArgument(utf8OfPath(std::filesystem::path(self)));
    for (size_t i = 1; i < options.self_command.size(); ++i) command += " " + quoteArgument(options.self_command[i]);
    command += " " + quoteArgument(options.library) + arguments + " --report " + quoteArgument(report);

    // The child's report is its file; its lines would repeat the parent's. What it says
    // on its error stream (a crash, an overrun) still shows.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nowhere = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nowhere;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // In UTF-16, so that a library's name reaches the child as it is.
    std::wstring line = pathOfUtf8(command).native();
    const bool started = CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
    if (!started) {
        run.failure = "could not start a process for the check (error " + std::to_string(GetLastError()) + ")";
        return run;
    }
    // A little longer than the child's own watchdog, which names the check itself.
    const DWORD wait = static_cast<DWORD>((options.timeout_seconds + 30.0) * 1000.0);
    run.overran = WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT;
    if (run.overran) TerminateProcess(process.hProcess, 3);
    GetExitCodeProcess(process.hProcess, &run.code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    run.report = readWholeFile(report);
    DeleteFileA(report.c_str());
    return run;
}

// Why a child gave no result.
std::string whyNoResult(const ChildRun& run, const Options& options)
{
    if (!run.failure.empty()) return run.failure;
    char what[96];
    if (run.overran || run.code == static_cast<DWORD>(kOverrunExitCode))
        std::snprintf(what, sizeof what, "did not finish within %g s", options.timeout_seconds);
    else
        std::snprintf(what, sizeof what, "crashed: its process ended with code 0x%08lx and no result",
                      static_cast<unsigned long>(run.code));
    return what;
}

}  // namespace

CheckResult runIsolated(const Check& check, const Subject&, const Options& options)
{
    const ChildRun run = runSelf(options, " --only " + quoteArgument(check.name) + " --seed " +
                                              std::to_string(options.seed) + " --strictness " +
                                              std::to_string(options.strictness) + " --timeout " +
                                              std::to_string(options.timeout_seconds));
    CheckResult result;
    if (run.failure.empty() && !run.overran && resultFromReport(run.report, check.name, result)) return result;
    return crashed(check, whyNoResult(run, options), options);
}

bool describeIsolated(const Options& options, Subject& subject, std::string* error)
{
    const ChildRun run = runSelf(options, " --describe");
    std::string why;
    if (run.failure.empty() && !run.overran && !run.report.empty()) {
        if (subjectFromJson(run.report, subject, why)) {
            subject.path = options.library;
            return true;
        }
        if (error) *error = why;
        return false;
    }
    if (error) *error = "reading " + options.library + " " + whyNoResult(run, options);
    return false;
}

#else

namespace {

// `work` in a forked process, its text handed back through a pipe; how the process ended.
struct ChildRun {
    std::string failure;  // could not start it
    bool overran = false;
    int status = 0;  // as waitpid gives it
    std::string text;
};

ChildRun runForked(const std::function<std::string()>& work, const Options& options)
{
    ChildRun run;
    int channel[2];
    if (pipe(channel) != 0) {
        run.failure = "could not make a pipe for the check";
        return run;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        run.failure = "could not start a process for the check";
        return run;
    }
    if (child == 0) {
        close(channel[0]);
        const std::string text = work();
        for (size_t written = 0; written < text.size();) {
            const ssize_t n = write(channel[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        close(channel[1]);
        _exit(0);
    }
    close(channel[1]);

    // A little longer than the child's own watchdog, which names the check itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout_seconds + 30.0);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.overran = true;
            break;
        }
        pollfd readable{channel[0], POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        run.text.append(buffer, static_cast<size_t>(n));
    }
    close(channel[0]);
    if (run.overran) kill(child, SIGKILL);
    while (waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

bool endedWell(const ChildRun& run)
{
    return run.failure.empty() && !run.overran && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

// Why a child gave no result.
std::string whyNoResult(const ChildRun& run, const Options& options)
{
    if (!run.failure.empty()) return run.failure;
    char what[128];
    if (run.overran || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == kOverrunExitCode))
        std::snprintf(what, sizeof what, "did not finish within %g s", options.timeout_seconds);
    else if (WIFSIGNALED(run.status))
        std::snprintf(what, sizeof what, "crashed: signal %d (%s)", WTERMSIG(run.status), strsignal(WTERMSIG(run.status)));
    else
        std::snprintf(what, sizeof what, "crashed: its process exited with code %d and no result",
                      WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1);
    return what;
}

}  // namespace

CheckResult runIsolated(const Check& check, const Subject&, const Options& options)
{
    // The child reads the library itself: the parent only described it, elsewhere.
    const ChildRun run = runForked(
        [&] {
            Subject subject;
            std::string error;
            if (!readSubject(options.library, subject, &error)) {
                CheckResult unread;
                unread.name = check.name;
                unread.outcome = Outcome::Failed;
                unread.failures.push_back("cannot read the library: " + error);
                return resultJson(unread);
            }
            return resultJson(runHere(check, subject, options));
        },
        options);
    CheckResult result;
    if (endedWell(run) && resultFromJson(run.text, result)) return result;
    return crashed(check, whyNoResult(run, options), options);
}

bool describeIsolated(const Options& options, Subject& subject, std::string* error)
{
    const ChildRun run = runForked(
        [&] {
            Subject read;
            std::string why;
            const bool ok = readSubject(options.library, read, &why);
            return subjectJson(ok, read, why);
        },
        options);
    std::string why;
    if (endedWell(run) && !run.text.empty()) {
        if (subjectFromJson(run.text, subject, why)) {
            subject.path = options.library;
            return true;
        }
        if (error) *error = why;
        return false;
    }
    if (error) *error = "reading " + options.library + " " + whyNoResult(run, options);
    return false;
}

#endif

}  // namespace modhost::validate
