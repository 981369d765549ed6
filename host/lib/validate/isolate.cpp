// A check in a process of its own: natively a fork that hands its result back through a
// pipe; on Windows, where there is no fork, the program runs itself for that one check
// (--only NAME) and writes its report to a file. Either way a crash or an overrun is
// told by the check's name and the other checks still run.
#include <chrono>
#include <cstdio>
#include <string>

#include "modhost/validate/validator.h"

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

// Builds a failed result that carries the check's name and one message. Both forms of runIsolated
// end here whenever the child gives them no usable result, so the caller gets a named entry for
// that check either way.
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
    // Backslashes are held back until the next character shows whether they stand before a quote.
    // One backslash followed by a quote comes out as three backslashes and the quote (1 * 2 + 1),
    // which the child reads back as one backslash and a literal quote; a backslash before a letter
    // stays single.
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

// Answers an empty text when the file cannot be opened, so a child that died before writing its
// report needs no case of its own.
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

}  // namespace

// The subject goes unused here: the child has its own address space and gets the library, the
// check's name and the settings on its command line.
CheckResult runIsolated(const Check& check, const Subject&, const Options& options)
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A path too long for the buffer is cut and answered with the buffer's size, so a length of
    // MAX_PATH is a failure just as 0 is.
    if (length == 0 || length >= MAX_PATH) return crashed(check, "could not find this program to run the check in", options);
    char folder[MAX_PATH];
    if (!GetTempPathA(MAX_PATH, folder)) return crashed(check, "no folder for the check's report", options);
    // The process id keeps the report names of parallel runs apart, the serial number those of the
    // checks within one run.
    static int serial = 0;
    const std::string report = std::string(folder) + "modhost_validate_" + std::to_string(GetCurrentProcessId()) + "_" +
                               std::to_string(++serial) + ".json";

    std::string command = quoteArgument(self);
    // Entry 0 is skipped because the program's own full path already stands in its place.
    for (size_t i = 1; i < options.self_command.size(); ++i) command += " " + quoteArgument(options.self_command[i]);
    command += " " + quoteArgument(options.library) + " --only " + quoteArgument(check.name) + " --seed " +
               std::to_string(options.seed) + " --strictness " + std::to_string(options.strictness) + " --timeout " +
               std::to_string(options.timeout_seconds) + " --report " + quoteArgument(report);

    // The child's report is its file; its lines would repeat the parent's. What it says
    // on its error stream (a crash, an overrun) still shows.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // The handle has to be inheritable, and CreateProcessA has to be told to inherit handles, or
    // the child could not use it as its standard output.
    HANDLE nowhere = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nowhere;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessA takes the command line as a writable buffer, hence a string of its own rather
    // than a constant one.
    std::string line = command;
    const bool started = CreateProcessA(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
    if (!started)
        return crashed(check, "could not start a process for the check (error " + std::to_string(GetLastError()) + ")",
                       options);
    // A little longer than the child's own watchdog, which names the check itself.
    const DWORD wait = static_cast<DWORD>((options.timeout_seconds + 30.0) * 1000.0);
    const bool overran = WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT;
    if (overran) TerminateProcess(process.hProcess, 3);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    CheckResult result;
    const std::string text = readWholeFile(report);
    DeleteFileA(report.c_str());
    // The exit code plays no part as long as the report yields a result. It only chooses the
    // message once there is none.
    if (!overran && resultFromReport(text, check.name, result)) return result;
    char what[96];
    if (overran || code == static_cast<DWORD>(kOverrunExitCode))
        std::snprintf(what, sizeof what, "did not finish within %g s", options.timeout_seconds);
    else
        std::snprintf(what, sizeof what, "crashed: its process ended with code 0x%08lx and no result",
                      static_cast<unsigned long>(code));
    return crashed(check, what, options);
}

#else

// The child is a copy of this process, so it uses the subject as it already stands in memory.
// Whatever the check damages there stays in the child, and only the JSON text comes back.
CheckResult runIsolated(const Check& check, const Subject& subject, const Options& options)
{
    int channel[2];
    if (pipe(channel) != 0) return crashed(check, "could not make a pipe for the check", options);
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return crashed(check, "could not start a process for the check", options);
    }
    if (child == 0) {
        close(channel[0]);
        const std::string text = resultJson(runHere(check, subject, options));
        // A write may take only part of the text, so the loop goes on from where the last one
        // ended. A result larger than the pipe holds is no problem, because the parent reads while
        // the child writes.
        for (size_t written = 0; written < text.size();) {
            const ssize_t n = write(channel[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        close(channel[1]);
        // Leaves without running the exit handlers and static destructors copied from the parent,
        // or flushing its copied streams.
        _exit(0);
    }
    // While the parent held a write end itself, read would not report the end of the data after
    // the child is gone, and the loop would wait until the deadline.
    close(channel[1]);

    // A little longer than the child's own watchdog, which names the check itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout_seconds + 30.0);
    std::string text;
    bool overran = false;
    for (;;) {
        // Rounded down to whole milliseconds: with 0.4 ms left the count is 0 and the check has
        // overrun.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            overran = true;
            break;
        }
        pollfd readable{channel[0], POLLIN, 0};
        // Waits at most a second at a time, then works out the time left again: 1500 ms left means
        // a wait of 1000 and then one of about 500.
        const int ready = poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the data. It also comes when the child crashes, since the system
        // closes its end of the pipe.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(channel[0]);
    if (overran) kill(child, SIGKILL);
    int status = 0;
    // An interrupted wait has to be repeated: status would still be 0, which reads as a normal
    // exit with code 0, and the child would stay unreaped.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    CheckResult result;
    if (!overran && WIFEXITED(status) && WEXITSTATUS(status) == 0 && resultFromJson(text, result)) return result;
    // The child's own watchdog exit and the parent's later deadline give the same message, which
    // names the configured limit without the extra 30 seconds.
    char what[128];
    if (overran || (WIFEXITED(status) && WEXITSTATUS(status) == kOverrunExitCode))
        std::snprintf(what, sizeof what, "did not finish within %g s", options.timeout_seconds);
    else if (WIFSIGNALED(status))
        std::snprintf(what, sizeof what, "crashed: signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status)));
    else
        std::snprintf(what, sizeof what, "crashed: its process exited with code %d and no result",
                      WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return crashed(check, what, options);
}

#endif

}  // namespace modhost::validate
