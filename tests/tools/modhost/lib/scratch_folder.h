// A place of this test program's own under the system's temporary folder: the builds of
// other presets and trees running the same tests at the same time never share it.
#pragma once

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

inline std::filesystem::path scratchPath(const std::string& name)
{
#if defined(_WIN32)
    const int process = _getpid();
#else
    const int process = ::getpid();
#endif
    return std::filesystem::temp_directory_path() / (name + "_" + std::to_string(process));
}
