// Where the built plug-ins are: beside the test programs, which ctest runs from there.
#pragma once

#include <string>

inline std::string pluginPath(const std::string& name)
{
#if defined(_WIN32)
    return name + ".dll";
#else
    return "./" + name + ".so";
#endif
}

inline std::string testDataPath(const std::string& file) { return std::string(TEST_DATA_DIR) + "/" + file; }
