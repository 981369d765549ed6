// modhost from the command line: its results on disk, its summary, and its refusals.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "modhost/audio_io.h"
#include "support/plugin_path.h"

namespace {

// Each test builds one command line, passes it to run() and judges the tool from outside: by its
// exit code, its printed text and the files it left. The fixture supplies a scratch folder and
// file() turns a short name into a path inside it, so a path is good only until that test ends.
// Success is checked as exit code 0 and a refusal as a code above 0 plus a fragment of the
// message, so a run that ends with -1 satisfies neither. Expected values are compared exactly,
// which the chosen inputs allow.
struct Result {
    int exit_code;  // -1 when the tool died of a signal
    std::string output;
};

// The tool beside the tests, which run from the folder that holds both.
#if defined(_WIN32)
const std::string kModhost = "modhost.exe";
int processId() { return _getpid(); }
#else
// The shell that popen starts does not search the current folder for a bare name, so the path
// needs its "./".
const std::string kModhost = "./modhost";
int processId() { return ::getpid(); }
#endif

// The string goes through a shell, so a test must quote whatever holds a space, as in --pin "End
// Seg=1". Paths from file() and pluginPath() are pasted in without quotes and therefore must not
// contain spaces.
Result run(const std::string& arguments)
{
    // A pipe from popen carries standard output alone; joining standard error to it lets the tests
    // search summaries and error messages in one string.
    const std::string command = kModhost + " " + arguments + " 2>&1";
    // Starting from -1 makes a pipe that cannot be opened fail both kinds of test, those that want
    // 0 and those that want more than 0.
    Result result{-1, {}};
#if defined(_WIN32)
    FILE* pipe = _popen(command.c_str(), "r");
#else
    FILE* pipe = popen(command.c_str(), "r");
#endif
    if (!pipe) return result;
    // The pipe is read to its end before it is closed, so the tool is not cut off while still
    // printing. A line longer than 511 characters arrives in pieces, which the appending joins
    // again.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
#if defined(_WIN32)
    result.exit_code = _pclose(pipe);
#else
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code itself, so it has to be unpacked before a
    // test can compare it with 0 or 1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return result;
}

class ModhostCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart. Tests within one
        // program reuse the same path in turn, each after the previous TearDown has removed it.
        dir = std::filesystem::temp_directory_path() / ("modhost_cli_" + std::to_string(processId()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Only builds the path and creates nothing, which is why file("missing.so") can stand for a
    // library that does not exist.
    std::string file(const char* name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

const std::string kLib = pluginPath("Velmora");

TEST_F(ModhostCli, InfoPrintsPropertiesAndPins)
{
    const Result r = run("info " + kLib);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Velmora/Tarrow 1.0+"), std::string::npos);
    EXPECT_NE(r.output.find("\"Envelope Out\""), std::string::npos);
    EXPECT_NE(r.output.find("\"Node RGB\""), std::string::npos);
}

// EnvParams is read here as pairs of a level and a step per sample: to 1 by 0.25, to 0.5 by
// -0.125, to 0 by -0.25. The last pair is not reached, because the level is held at 0.5 to the
// end. The gate at 0.001 s falls on frame 0.001 * 8000 = 8, and 0.5 s gives 4000 samples.
TEST_F(ModhostCli, RenderWritesTheEnvelopeAndSummarises)
{
    const std::string wav = file("env.wav");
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
    // This must stop the test on a wrong size, since the lines below read up to sample 17 and the
    // last one without a check of their own.
    ASSERT_EQ(samples.size(), 4000u);
    // Gate at frame 8: 0, then +0.25 a sample to 1, then -0.125 to 0.5, held in Mod mode.
    const std::vector<float> expected{0, 0.25f, 0.5f, 0.75f, 1, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f};
    // Exact equality of floats works because the values are all multiples of 1/8, which binary
    // floating point holds without rounding.
    EXPECT_EQ(std::vector<float>(samples.begin() + 8, samples.begin() + 18), expected);
    EXPECT_EQ(samples.back(), 0.5f);
}

// One render writes both files, so any difference comes from the writing. The CSV has to print
// enough digits for stof to give back the identical float.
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
    while (std::getline(csv, line)) {
        float from_raw = 0;
        // A raw file is bare 4-byte floats with no header, so the n-th read matches the n-th CSV
        // row after its header.
        raw.read(reinterpret_cast<char*>(&from_raw), 4);
        // The value is what follows the comma: "12,0.5" gives "0.5".
        ASSERT_EQ(std::stof(line.substr(line.find(',') + 1)), from_raw) << line;
        ++rows;
    }
    // No --rate is given, so the count also pins the tool's default: 44100 * 0.01 = 441.
    EXPECT_EQ(rows, 441u);
}

TEST_F(ModhostCli, RefusesWithAMessageAndNeverCrashes)
{
    const std::string not_a_plugin = file("plain.so");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool tries to load it.
    std::ofstream(not_a_plugin) << "not a library";
    struct Case {
        std::string arguments;
        const char* message;
    };
    // Each message is only a fragment, so the tool's wording around it may change. 70000 is
    // refused because 16 bits end at 65535 even unsigned.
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
        // Above 0 rather than merely not 0: run() gives -1 for an abnormal end, and that must not
        // pass as a refusal. EXPECT lets the remaining cases run after one fails.
        EXPECT_GT(r.exit_code, 0) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

// These arguments mostly look like numbers but are not finite, too large or cut short. NaN is the
// subtle one: every ordered comparison with it is false, so a test such as "rate <= 0" would let
// it through.
TEST_F(ModhostCli, HostileArgumentsAreRefusedByName)
{
    const std::string filter = pluginPath("Module");
    const std::string folder = dir.string();
    struct Case {
        std::string arguments;
        const char* message;
    };
    // Some cases are wrong only in combination or in a narrower type. 16777216 is 2^24 and 100000
    // is below 2^17, yet their product is far beyond 2^28; 1e39 fits a double but not a float.
    // /dev/zero has no end, so reading it stops only at a size limit.
    const Case cases[] = {
        {"render " + kLib + " --rate nan", "--rate"},
        {"render " + kLib + " --duration nan", "--duration"},
        {"edit " + kLib + " --rate nan", "--rate"},
        {"edit " + kLib + " --duration inf", "--duration"},
        {"response " + filter + " --rate nan", "--rate"},
        {"render " + kLib + " --set 1e15:Invert=1", "bad pin change"},
        {"render " + kLib + " --set 1e300:Invert=1", "bad pin change"},
        {"render " + kLib + " --set inf:Invert=1", "bad pin change"},
        {"render " + kLib + " --gate 2e14:1", "bad gate edge"},
        {"render " + kLib + " --pin Gate=ramp:0:1:3e14", "bad source"},
        {"render " + kLib + " --pin Gate=impulse:3e14", "bad source"},
        {"render " + kLib + " --pin Gate=1e39", "bad source"},
        {"render " + kLib + " --pin Gate=sine:1e308", "bad source"},
        {"render " + kLib + " --pin Gate=sweep:1e-300:1e300:1", "bad source"},
        {"edit " + kLib + " --size 99999999999x99999999999", "--size"},
        {"edit " + kLib + " --size 100x", "--size"},
        {"edit " + kLib + " -g \"drag node 3 by 2147483647,0\"", "32-bit"},
        {"edit " + kLib + " --patch " + folder, "is a folder"},
        {"edit " + kLib + " --script " + folder, "is a folder"},
        {"response " + filter + " --length 16777216 --points 100000", "2^28"},
        {"validate " + kLib + " --only no-such-check", "no check is named \"no-such-check\""},
        {"validate " + kLib + " --strictness 11", "--strictness"},
        {"validate " + kLib + " --timeout nan", "--timeout"},
        {"validate", "needs a library"},
        {"validate " + file("missing.so"), "cannot load"},
#if !defined(_WIN32)
        // A full disk shows only when the buffered rest is written out.
        {"render " + kLib + " --raw /dev/full", "/dev/full"},
        {"render " + kLib + " --csv /dev/full", "/dev/full"},
        {"edit " + kLib + " --patch /dev/zero", "16 MiB"},
#endif
    };
    for (const Case& c : cases) {
        const Result r = run(c.arguments);
        EXPECT_GT(r.exit_code, 0) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

TEST_F(ModhostCli, AnEmptyRenderWritesAnEmptyFile)
{
    const std::string raw = file("empty.f32");
    const Result r = run("render " + kLib + " --duration 0 --raw " + raw);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Checked first because file_size throws when the file is missing. A size of 0 also shows that
    // raw output has no header.
    ASSERT_TRUE(std::filesystem::exists(raw));
    EXPECT_EQ(std::filesystem::file_size(raw), 0u);
}

// Runs of samples at the top level 1, in a CSV the tool wrote.
int peaksIn(const std::string& csv)
{
    std::ifstream in(csv);
    std::string line;
    // Drops the header row, whose "value" would make stof throw.
    std::getline(in, line);
    int peaks = 0;
    bool at_top = false;
    while (std::getline(in, line)) {
        const bool top = std::stof(line.substr(line.find(',') + 1)) == 1.0f;
        // Adds 1 only when a run begins: 0.5, 1, 1, 0.5, 1 counts as 2. A file that cannot be
        // opened gives 0.
        peaks += top && !at_top;
        at_top = top;
    }
    return peaks;
}

// With steps of 0.01 a sample the envelope takes about 200 samples up and down, while one period
// of the gate is 44100 / 5 = 8820 samples. The module is therefore idle between rises, and each
// rise gives a separate peak.
TEST_F(ModhostCli, AStreamingGateKeepsTheModuleAwake)
{
    // A 5 Hz sine rises at 0, 0.2, 0.4, 0.6 and 0.8 s; the envelope ends and asks to sleep
    // between the rises, yet every rise must play.
    const std::string csv = file("sine_gate.csv");
    const Result r = run("render " + kLib + " --pin Gate=sine:5 --pin \"EnvParams=1.,0.01,0.,-0.01,\" --pin \"End Seg=1\" "
                         "--duration 1 --csv " + csv);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(peaksIn(csv), 5) << r.output;
}

TEST_F(ModhostCli, PinsTheUserDidNotSetKeepTheModulesOwnValues)
{
    // "Sustain Seg" and "End Seg" declare no default; the module's own 2 and 3 stay, so
    // the envelope releases, ends and sleeps.
    const std::string csv = file("defaults.csv");
    const Result r = run("render " + kLib + " --pin \"EnvParams=1.,0.01,0.5,-0.01,0.5,100,0.,-0.01,\" "
                         "--gate 0:1,0.1:0 --duration 1 --csv " + csv);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // The leading comma and space matter: without them "10 sleep requests" would contain the
    // forbidden text. The space before "0 samples asleep" does the same.
    EXPECT_EQ(r.output.find(", 0 sleep requests"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(" 0 samples asleep"), std::string::npos) << r.output;
}

TEST_F(ModhostCli, TheSweepSourceGivesTheSameSamplesOnEveryTarget)
{
    // The command of tests/data/sweep_golden.f32.cmd: sin, exp and log of the host's own,
    // so that no C library's last bits decide a sample.
    const std::string raw = file("sweep.f32");
    const Result r = run("render " + pluginPath("Module") + " --pin \"Filter Type=Custom\" --pin a0=0.1 "
                         "--pin \"Input=sweep:20:20000:0.25:0.8\" --rate 48000 --duration 0.25 --raw " + raw);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // Reads a file byte for byte, without skipping white space; a file that cannot be opened gives
    // an empty string.
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string golden = bytes(testDataPath("sweep_golden.f32"));
    // 0.25 s at 48000 Hz is 12000 samples of 4 bytes. Checking the size first keeps a missing
    // golden file from matching an empty result.
    ASSERT_EQ(golden.size(), 48000u);
    // Comparing inside EXPECT_TRUE keeps 48000 bytes of binary data out of a failure message.
    EXPECT_TRUE(bytes(raw) == golden);
}

TEST_F(ModhostCli, ALibraryOfAnotherInterfaceIsRefused)
{
    // A real shared library that exports neither interface: the C library this test
    // links, or on Windows the system's kernel32.
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(GetModuleHandleA("kernel32.dll"), path, MAX_PATH), 0u);
    const std::string library = path;
#else
    Dl_info info{};
    // dladdr finds the loaded library that holds the given address, and unlike most C calls it
    // returns 0 when it fails.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fopen), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const std::string library = info.dli_fname;
#endif
    const Result r = run("info " + library);
    EXPECT_GT(r.exit_code, 0);
    // This differs from "cannot load" in the refusal tests: the library does load, and is turned
    // away for what it lacks.
    EXPECT_NE(r.output.find("not a plug-in of this interface"), std::string::npos) << r.output;
}


TEST_F(ModhostCli, ValidateReportsEveryCheckAsTextAndJson)
{
    const Result list = run("validate --list");
    ASSERT_EQ(list.exit_code, 0) << list.output;
    const std::string report = file("report.json");
    const Result r = run("validate " + pluginPath("Module") + " --strictness 1 --seed 9 --report " + report);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Biquad Filter (legacy): "), std::string::npos) << r.output;
    // The leading space keeps "10 failed" from matching.
    EXPECT_NE(r.output.find(" 0 failed"), std::string::npos) << r.output;
    std::ifstream in(report);
    const std::string json((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(json.find("\"passed\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"seed\": 9"), std::string::npos);
    // Every check the list names has its line in the text and its entry in the report.
    std::istringstream names(list.output);
    for (std::string line; std::getline(names, line);) {
        // A list line starts with the check's name; without a space, find gives npos and the whole
        // line is taken.
        const std::string name = line.substr(0, line.find(' '));
        // The spaces on both sides stop a name from being found inside a longer one.
        EXPECT_NE(r.output.find(" " + name + " "), std::string::npos) << name;
        EXPECT_NE(json.find("\"name\": \"" + name + "\""), std::string::npos) << name;
    }
}

TEST_F(ModhostCli, ValidateIsolatedNamesTheCheckThatCrashedOrHungAndRunsTheRest)
{
    struct Case {
        const char* probe;
        const char* says;
    };
    // The "4 s" repeats the --timeout 4 passed below, so the two must change together.
    const Case cases[] = {{"probe_crashes", "crashed"}, {"probe_hangs", "did not finish within 4 s"}};
    for (const Case& c : cases) {
        const std::string library = pluginPath(c.probe);
        const Result r = run("validate " + library +
                             " --isolate --only instances --only event-storm --only state-round-trip --strictness 2 --timeout 4");
        // Exactly 1 shows that the tool itself lived to report the failure, although the check it
        // ran crashed or hung.
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("failed   event-storm"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // No seed is passed above, so "--seed 1" also pins the default that the repeat line must
        // spell out.
        EXPECT_NE(r.output.find("repeat: modhost validate " + library + " --only event-storm --seed 1 --strictness 2"),
                  std::string::npos)
            << r.output;
        // The checks before it and after it ran in their own processes and passed.
        EXPECT_NE(r.output.find("passed   instances"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("passed   state-round-trip"), std::string::npos) << r.output;
    }
}

}  // namespace
