// The modhost tool run as a user runs it, from the tests of its command lines: its exit
// code and everything it printed.
#pragma once

#if defined(_WIN32)
#include <process.h>
#include <stdlib.h>
#else
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace modhost_cli_test {

struct Result {
    int exit_code;  // -1 when the tool died of a signal
    std::string output;
};

// The tool beside the tests, which run from the folder that holds both.
#if defined(_WIN32)
inline const std::string kModhost = "modhost.exe";
inline int processId() { return _getpid(); }
#else
inline const std::string kModhost = "./modhost";
inline int processId() { return ::getpid(); }
#endif

// Standard input is never a terminal, so that a dialog without an answer is cancelled
// rather than prompted for.
#if defined(_WIN32)
inline const char kNoInput[] = " < NUL";
#else
inline const char kNoInput[] = " < /dev/null";
#endif

// A command line through the shell, its output and standard error together.
inline Result runCommand(const std::string& command)
{
    Result result{-1, {}};
#if defined(_WIN32)
    // In UTF-16, as a user's shell starts it: the ANSI code page holds few names.
    const std::u8string utf8(command.begin(), command.end());
    FILE* pipe = _wpopen(std::filesystem::path(utf8).wstring().c_str(), L"r");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (!pipe) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
#if defined(_WIN32)
    result.exit_code = _pclose(pipe);
#else
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return result;
}

inline Result run(const std::string& arguments) { return runCommand(kModhost + " " + arguments + " 2>&1"); }

// The tool run from another folder, for commands whose files land where they run.
inline Result runIn(const std::filesystem::path& folder, const std::string& arguments)
{
    const std::string tool = (std::filesystem::current_path() / kModhost).string();
#if defined(_WIN32)
    return runCommand("cd /d " + folder.string() + " && " + tool + " " + arguments + " 2>&1");
#else
    return runCommand("cd '" + folder.string() + "' && '" + tool + "' " + arguments + " 2>&1");
#endif
}

class ModhostCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("modhost_cli_" + std::to_string(processId()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string file(const char* name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An environment variable of the tool's for the life of one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
#if defined(_WIN32)
        _putenv_s(name, value.c_str());
#else
        ::setenv(name, value.c_str(), 1);
#endif
    }
    ~ScopedEnvironment()
    {
#if defined(_WIN32)
        _putenv_s(m_name, "");
#else
        ::unsetenv(m_name);
#endif
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
};

}  // namespace modhost_cli_test
