// A place of this test program's own under the system's temporary folder: the builds of
// other presets and trees running the same tests at the same time never share it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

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

// A fixture whose every test has an empty folder of its own, `dir`, named by `prefix` and
// the test, and removed after it.
class ScratchTest : public ::testing::Test {
protected:
    explicit ScratchTest(std::string prefix) : m_prefix(std::move(prefix)) {}
    void SetUp() override
    {
        dir = scratchPath(m_prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;

private:
    std::string m_prefix;
};
