// modhost from the command line: its results on disk, its summary, and its refusals.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "modhost/audio_io.h"
#include "support/plugin_path.h"

namespace {

struct Result {
    // It is -1 as well when the pipe could not be opened.
    int exit_code;  // -1 when the tool died of a signal
    std::string output;
};

// The command goes through the shell, so quotes inside the arguments group words as they would at
// a prompt. Standard error is folded into the output because the refusal tests search it for their
// messages.
Result run(const std::string& arguments)
{
    const std::string command = std::string(MODHOST_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    Result result{-1, {}};
    if (!pipe) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
    // The output has been read to its end by now, so the tool cannot be stuck on a full pipe while
    // pclose waits for it. The status is in wait format, and WEXITSTATUS means something only if
    // WIFEXITED holds.
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Each test gets a fresh directory and removes it afterwards. The process id in its name keeps
// test programs running at the same time out of each other's files.
class ModhostCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("modhost_cli_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string file(const char* name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

// Pasted into the command lines without quotes, so the path must hold no blanks; the same goes for
// the paths from file().
const std::string kLib = pluginPath("Velmora");

TEST_F(ModhostCli, InfoPrintsPropertiesAndPins)
{
    const Result r = run("info " + kLib);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Velmora/Tarrow 1.0+"), std::string::npos);
    EXPECT_NE(r.output.find("\"Envelope Out\""), std::string::npos);
    EXPECT_NE(r.output.find("\"Node RGB\""), std::string::npos);
}

TEST_F(ModhostCli, RenderWritesTheEnvelopeAndSummarises)
{
    const std::string wav = file("env.wav");
    // At 8000 Hz, 0.5 s gives the 4000 samples expected below, and 0.001 s puts the gate edge on
    // frame 8.
    const Result r = run("render " + kLib +
                         " --pin \"EnvParams=1.,0.25,0.5,-0.125,0.,-0.25,\" --pin \"Sustain Seg=8\" --pin \"End Seg=1\""
                         " --pin Amp/Mod=Mod --gate 0.001:1 --rate 8000 --block 16 --duration 0.5 --wav " + wav);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("rendered 4000 samples"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("process calls"), std::string::npos);
    std::vector<float> samples;
    int rate = 0;
    std::string error;
    ASSERT_TRUE(modhost::readAudioFile(wav, samples, &rate, &error)) << error;
    EXPECT_EQ(rate, 8000);
    ASSERT_EQ(samples.size(), 4000u);
    // Gate at frame 8: 0, then +0.25 a sample to 1, then -0.125 to 0.5, held in Mod mode.
    const std::vector<float> expected{0, 0.25f, 0.5f, 0.75f, 1, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f};
    // Exact comparison works because steps of 0.25 and 0.125 and all their sums here are exact in
    // binary.
    EXPECT_EQ(std::vector<float>(samples.begin() + 8, samples.begin() + 18), expected);
    // End Seg=1 makes the second pair the last one played, so the third, 0. at -0.25, does not
    // pull the level down before the render ends.
    EXPECT_EQ(samples.back(), 0.5f);
}

TEST_F(ModhostCli, CsvAndRawCarryTheSameSamples)
{
    const Result r = run("render " + kLib + " --pin \"EnvParams=1.,0.001,\" --pin \"End Seg=0\" --gate 0:1 --duration 0.01 --csv " +
                         file("e.csv") + " --raw " + file("e.f32"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::ifstream csv(file("e.csv"));
    std::string header, line;
    std::getline(csv, header);
    EXPECT_EQ(header, "frame,value");
    std::ifstream raw(file("e.f32"), std::ios::binary);
    size_t rows = 0;
    // Both files are read in step: one CSV row, then one four-byte float. The header has to be
    // taken off first, or the rows would be one behind.
    while (std::getline(csv, line)) {
        float from_raw = 0;
        raw.read(reinterpret_cast<char*>(&from_raw), 4);
        // The equality is exact, so the CSV must print enough digits for the text to read back as
        // the very same float.
        ASSERT_EQ(std::stof(line.substr(line.find(',') + 1)), from_raw) << line;
        ++rows;
    }
    // No rate is given on the command line: 441 rows for 0.01 s correspond to 44100 Hz.
    EXPECT_EQ(rows, 441u);
}

TEST_F(ModhostCli, RefusesWithAMessageAndNeverCrashes)
{
    const std::string not_a_plugin = file("plain.so");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool opens the file.
    std::ofstream(not_a_plugin) << "not a library";
    struct Case {
        std::string arguments;
        // A fragment that must occur somewhere in the output, not the whole message.
        const char* message;
    };
    const Case cases[] = {
        {"render " + kLib + " --pin \"No Such Pin=1\"", "unknown pin \"No Such Pin\""},
        {"render " + kLib + " --pin \"Sustain Seg=Maybe\"", "Sustain Seg"},
        {"render " + kLib + " --pin \"Sustain Seg=70000\"", "16 bits"},
        {"render " + kLib + " --pin \"Gate=wobble:3\"", "bad source"},
        {"render " + kLib + " --pin \"Envelope Out=1\"", "is an output"},
        {"render " + kLib + " --gate 0.5", "bad gate edge"},
        {"render " + kLib + " --rate -5", "rate"},
        {"render " + kLib + " --set \"x:Invert=1\"", "bad pin change"},
        {"render " + kLib + " --output Gate", "not an audio output"},
        {"info " + not_a_plugin, "cannot load"},
        {"info " + file("missing.so"), "cannot load"},
        {"render", "LIB"},
        {"frobnicate", "subcommand"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.arguments);
        // Greater than zero rules out both success and the -1 of a crash, so a refusal has to be
        // an orderly exit.
        EXPECT_GT(r.exit_code, 0) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

TEST_F(ModhostCli, ALibraryOfAnotherInterfaceIsRefused)
{
    // A real shared library that exports neither interface: the audio-file library this
    // test links.
    Dl_info info{};
    // dladdr finds the file a loaded symbol came from and returns 0 on failure. This gives the
    // path of a real library without writing an installation path into the test.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&sf_version_string), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const Result r = run("info " + std::string(info.dli_fname));
    EXPECT_GT(r.exit_code, 0);
    EXPECT_NE(r.output.find("not a plug-in of this interface"), std::string::npos) << r.output;
}

}  // namespace
