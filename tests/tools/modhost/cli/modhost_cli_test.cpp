// modhost from the command line: its results on disk, its summary, and its refusals.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "modhost/audio_io.h"
#include "cli_run.h"
#include "support/plugin_path.h"

#if !defined(_WIN32)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#endif

namespace {

using namespace modhost_cli_test;

const std::string kLib = pluginPath("Velmora");
#if defined(_WIN32)
constexpr const char kLibraryExtension[] = ".dll";
#else
constexpr const char kLibraryExtension[] = ".so";
#endif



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
    EXPECT_EQ(std::vector<float>(samples.begin() + 8, samples.begin() + 18), expected);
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
    while (std::getline(csv, line)) {
        float from_raw = 0;
        raw.read(reinterpret_cast<char*>(&from_raw), 4);
        ASSERT_EQ(std::stof(line.substr(line.find(',') + 1)), from_raw) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 441u);
}

TEST_F(ModhostCli, RefusesWithAMessageAndNeverCrashes)
{
    const std::string not_a_plugin = file("plain.so");
    std::ofstream(not_a_plugin) << "not a library";
    struct Case {
        std::string arguments;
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
        EXPECT_GT(r.exit_code, 0) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

TEST_F(ModhostCli, HostileArgumentsAreRefusedByName)
{
    const std::string filter = pluginPath("Module");
    const std::string folder = dir.string();
    const std::string bin = std::filesystem::current_path().string();
    // Patches and inputs that are not what they say, in the test's folder, where rows
    // marked so run and name them relatively.
    auto write = [&](const char* name, const std::string& text) { std::ofstream(file(name), std::ios::binary) << text; };
    auto patchOf = [](const std::string& library, const std::string& extra = {}) {
        return "{ \"duration\": 0.01,\n  \"modules\": [ { \"name\": \"m\", \"library\": \"" + library + "\"" + extra +
               " } ],\n  \"outputs\": [ { \"from\": \"m\", \"raw\": \"m.f32\" } ] }";
    };
    write("beside.json", patchOf("Module"));
    write("system.json", patchOf("version"));
    write("nul_library.json", patchOf("Velmora\\u0000.evil"));
    write("nul_source.json", patchOf("Module", ", \"pins\": { \"Input\": \"file:in.wav\\u0000x\" }"));
    write("after_nul.json", patchOf("Velmora") + std::string(1, '\0') + "{ this is not read }");
    write("deep.json", "{ \"modules\":\n" + std::string(100000, '[') + std::string(100000, ']') + "}");
    write("huge_number.json", "{\n  \"duration\": 1e400 }");
    write("big_script.txt", "");
    std::filesystem::resize_file(file("big_script.txt"), (16u << 20) + 1);  // sparse
#if defined(_WIN32)
    const std::string device = "NUL";
#else
    const std::string device = "/dev/null";
#endif
    struct Case {
        std::string arguments;
        std::string message;
        bool in_folder = false;  // run in the test's folder
    };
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
        {"paint " + kLib + " --size 20000x100 -o " + file("big.png"), "16384"},
        {"paint " + kLib + " --size 0x100 -o " + file("none.png"), "16384"},
        {"paint " + kLib + " --hold -o " + file("held.png"), "--hold"},
        {"paint " + kLib + " -g \"set Invert=1\" --hold -o " + file("held.png"), "must press"},
        {"paint " + kLib + " -g \"drag node 1 by 0,0\"", "--output"},
        {"paint " + kLib + " -o " + folder, "cannot write"},
        {"edit " + kLib + " --png " + folder, "cannot write"},
        {"edit " + kLib + " --script " + folder, "is a folder"},
        {"response " + filter + " --length 16777216 --points 100000", "2^28"},
        {"validate " + kLib + " --only no-such-check", "no check is named \"no-such-check\""},
        {"validate " + kLib + " --strictness 11", "--strictness"},
        {"validate " + kLib + " --timeout nan", "--timeout"},
        {"validate", "needs a library"},
        {"validate " + file("missing.so"), "cannot load"},
        // The library named, and only it: never one beside the tool or the system's.
        {"info ./" + pluginPath("Module").substr(pluginPath("Module").rfind('/') + 1), "cannot load", true},
        {"render beside.json", "cannot load", true},
        {"render system.json", "cannot load", true},
        // A NUL cuts no name short, and hides nothing after it.
        {"render nul_library.json --plugins " + bin, "nul_library.json:2: a text holds a NUL character", true},
        {"render nul_source.json --plugins " + bin, "nul_source.json:2: a text holds a NUL character", true},
        {"render after_nul.json --plugins " + bin, "after_nul.json:3:", true},
        // Bounded work on any input, each refusal with its place.
        {"render deep.json", "deep.json:2:16: the patch nests deeper than 16 levels", true},
        {"render huge_number.json", "huge_number.json:2:", true},
        {"render huge_number.json", "number overflow", true},
        // Devices are no inputs: refused before they are opened.
        {"edit " + kLib + " --script " + device, "not a regular file"},
        {"edit " + kLib + " --patch " + device, "not a regular file"},
        {"render " + filter + " --pin Input=file:" + device, "not a regular file"},
        {"info " + device, "not a regular file"},
        {"edit " + kLib + " --script " + file("big_script.txt"), "16 MiB"},
        // A crash while the library is described is named, and the run fails.
        {"validate " + pluginPath("probe_hostile_record") + " --isolate", "probe_hostile_record" + std::string(kLibraryExtension) + " crashed"},
        {"validate " + kLib + " --seed -1", "--seed"},
        {"validate " + kLib + " --seed 18446744073709551616", "--seed"},
#if defined(_WIN32)
        // The 32-bit process's own limit, said before anything is made.
        {"paint " + kLib + " --size 16384x16384 -o " + file("huge.png"), "at most 2^27 pixels"},
#else
        // A full disk shows only when the buffered rest is written out.
        {"render " + kLib + " --raw /dev/full", "/dev/full"},
        {"render " + kLib + " --csv /dev/full", "/dev/full"},
        {"edit " + kLib + " --patch /dev/zero", "not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        const Result r = c.in_folder ? runIn(dir, c.arguments) : run(c.arguments);
        EXPECT_GT(r.exit_code, 0) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

TEST_F(ModhostCli, AnEmptyRenderWritesAnEmptyFile)
{
    const std::string raw = file("empty.f32");
    const Result r = run("render " + kLib + " --duration 0 --raw " + raw);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    ASSERT_TRUE(std::filesystem::exists(raw));
    EXPECT_EQ(std::filesystem::file_size(raw), 0u);
}

// Runs of samples at the top level 1, in a CSV the tool wrote.
int peaksIn(const std::string& csv)
{
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    int peaks = 0;
    bool at_top = false;
    while (std::getline(in, line)) {
        const bool top = std::stof(line.substr(line.find(',') + 1)) == 1.0f;
        peaks += top && !at_top;
        at_top = top;
    }
    return peaks;
}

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
    const std::string golden = fileBytes(testDataPath("sweep_golden.f32"));
    ASSERT_EQ(golden.size(), 48000u);
    EXPECT_TRUE(fileBytes(raw) == golden);
}

// Width and height from a PNG's header chunk; 0, 0 when the file is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path)
{
    const std::string b = fileBytes(path);
    if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
    auto word = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    return {word(16), word(20)};
}

TEST_F(ModhostCli, PaintWritesTheEditorOfTheWindowsSizeAsEditDoesAfterItsScript)
{
    const std::string drag = " -g \"drag node 1 by 20,-50\"";
    Result r = run("paint " + kLib + " --size 300x120" + drag + " -o " + file("painted.png"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("painted 300x120"), std::string::npos) << r.output;
    // The editor draws row H and column W too: the picture is the surface lent for it.
    EXPECT_EQ(pngSize(file("painted.png")), (std::pair<uint32_t, uint32_t>{301, 121}));
    r = run("edit " + kLib + " --size 300x120" + drag + " --png " + file("edited.png"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("nodes=(0.00000,-0.00000)(1.66667,4.16667)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("painted 300x120"), std::string::npos) << r.output;
    EXPECT_TRUE(fileBytes(file("edited.png")) == fileBytes(file("painted.png")));
    // Held, the drag's release is not sent: the readout joins the picture.
    r = run("paint " + kLib + " --size 300x120 -g \"drag node 1 by 20,-50\" --hold -o " + file("held.png"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(fileBytes(file("held.png")) == fileBytes(file("painted.png")));
}

#if !defined(_WIN32)
// The golden pictures are the software rasterizer's; under Wine the DLL draws with gdi32,
// which the cross-check compares with these natively painted states. Each golden's .cmd
// is run as it stands, into a folder of its own.
TEST_F(ModhostCli, PaintMatchesTheGoldenPictures)
{
    const char* goldens[] = {"editor_default.png", "editor_sustain_hold.png", "editor_colours_mod.png",
                             "editor_short_no_background.png", "editor_zoomed_readout.png"};
    for (const char* name : goldens) {
        std::ifstream cmd(testDataPath(std::string(name) + ".cmd"));
        std::string line, command;
        while (std::getline(cmd, line))
            if (line.rfind("./modhost ", 0) == 0) command = line.substr(10);
        const std::string output = " -o " + std::string(name);
        ASSERT_TRUE(command.size() > output.size() && command.compare(command.size() - output.size(), output.size(), output) == 0)
            << name << ": " << command;
        command.replace(command.size() - output.size(), output.size(), " -o " + file(name));
        const Result r = run(command);
        ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.output;

        int w = 0, h = 0, gw = 0, gh = 0, channels = 0;
        unsigned char* painted = stbi_load(file(name).c_str(), &w, &h, &channels, 3);
        unsigned char* golden = stbi_load(testDataPath(name).c_str(), &gw, &gh, &channels, 3);
        ASSERT_TRUE(painted && golden) << name;
        EXPECT_EQ(w, gw) << name;
        EXPECT_EQ(h, gh) << name;
        int differing = 0, first = -1;
        for (int i = 0; w == gw && h == gh && i < w * h * 3; ++i)
            if (painted[i] != golden[i] && differing++ == 0) first = i / 3;
        EXPECT_EQ(differing, 0) << name << ": first at (" << (first < 0 ? 0 : first % w) << ", "
                                << (first < 0 ? 0 : first / w) << ")";
        stbi_image_free(painted);
        stbi_image_free(golden);
    }
}
#endif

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
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fopen), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const std::string library = info.dli_fname;
#endif
    const Result r = run("info " + library);
    EXPECT_GT(r.exit_code, 0);
    EXPECT_NE(r.output.find("not a plug-in of this interface"), std::string::npos) << r.output;
}

// The line "NAME=..." of edit's output.
std::string pinLine(const std::string& output, const std::string& name)
{
    const size_t at = output.find("\n" + name + "=");
    return at == std::string::npos ? std::string() : output.substr(at + 1, output.find('\n', at + 1) - at - 1);
}

const std::string kPressSave = " -g \"set Save=1\" -g \"set Save=0\"";
const std::string kPressLoad = " -g \"set Load=1\" -g \"set Load=0\"";

TEST_F(ModhostCli, EditAnswersTheFileDialogsFromItsOptionsInOrder)
{
    std::filesystem::create_directory(dir / "folder.tr8");
    const std::string folder = file("folder.tr8");
    const std::string script = file("press.txt");
    std::ofstream(script) << "set Save=1\nset Save=0\n";
    struct Case {
        const char* what;
        std::string arguments;
        std::vector<std::string> shown;  // in this order
        const char* written;             // nullptr: no file
    };
    const std::string save = "save dialog (\"Tarrow 8-Stage Envelope Files\" *.tr8): ";
    const Case cases[] = {
        {"a name", "--save-as " + file("a") + kPressSave, {save + file("a"), "File Name=a"}, "a.tr8"},
        {"a press from a script", "--script " + script + " --save-as " + file("b"), {save + file("b")}, "b.tr8"},
        {"an error, then a cancel", "--save-as " + folder + " --cancel" + kPressSave,
         {save + folder, "message \"Error: File not saved\" [OK]", "  Access to file has been denied.",
          "  Please use a different file name.", save + "cancelled", "File Name=Envelope001.tr8"},
         nullptr},
        {"an error, then a name", "--save-as " + folder + " --save-as " + file("c") + kPressSave,
         {save + folder, "Access to file has been denied.", save + file("c"), "File Name=c"}, "c.tr8"},
        {"no answer left", kPressSave, {save + "cancelled"}, nullptr},
        {"an answer for the other dialog", "--open " + file("x.tr8") + kPressSave,
         {"the next answer, --open " + file("x.tr8") + ", is not for a save dialog", save + "cancelled"}, nullptr},
        {"answers left over", "--save-as " + file("d") + " --cancel", {"2 dialog answers were not used"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run("edit " + kLib + " " + c.arguments);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        size_t at = 0;
        for (const std::string& line : c.shown) {
            const size_t found = r.output.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << r.output;
            if (found != std::string::npos) at = found + line.size();
        }
        if (c.written) {
            EXPECT_EQ(fileBytes(file(c.written)).size(), 148u);
        }
    }
    // Nothing but the folder and the script, and the files the cases named.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) entries += entry.exists();
    EXPECT_EQ(entries, 5u);
}

TEST_F(ModhostCli, EditSavesAndLoadsAnEnvelopeFileBesideThePatch)
{
    // The patch names a file by a relative name: it resolves beside the patch.
    std::filesystem::create_directory(dir / "patches");
    const std::string patch = file("patches/song.txt");
    std::ofstream(patch) << "File Name=bass.tr8\nEnd Seg=7\nSustain Seg=8\n";
    const std::string beside = (dir / "patches" / "bass.tr8").lexically_normal().string();
    const Result saved = run("edit " + kLib + " --patch " + patch + " -g \"drag node 1 by 20,-50\" -g \"set Invert=1\"" +
                             " --save-as " + beside + kPressSave + " --log");
    ASSERT_EQ(saved.exit_code, 0) << saved.output;
    EXPECT_NE(saved.output.find("resolve file name (24) index 0 value 300 opt 0 text " + beside), std::string::npos)
        << saved.output;
    EXPECT_NE(saved.output.find("# save dialog filter \"Tarrow 8-Stage Envelope Files\" *.tr8 index 0 flags 0x2000a "
                                "buffers 300,260 proposed \"" + beside + "\""),
              std::string::npos)
        << saved.output;
    const std::string bytes = fileBytes(beside);
    ASSERT_EQ(bytes.size(), 148u);
    EXPECT_EQ(bytes[144], 1);  // Invert

    const Result loaded = run("edit " + kLib + " --open " + beside + kPressLoad + " --log");
    ASSERT_EQ(loaded.exit_code, 0) << loaded.output;
    EXPECT_NE(loaded.output.find("# open dialog filter \"Tarrow 8-Stage Envelope Files\" *.tr8 index 1 flags 0x1800 "
                                 "buffers 300,260"),
              std::string::npos)
        << loaded.output;
    EXPECT_EQ(pinLine(loaded.output, "nodes"), pinLine(saved.output, "nodes"));
    EXPECT_EQ(pinLine(loaded.output, "EnvParams"), pinLine(saved.output, "EnvParams"));
    EXPECT_EQ(pinLine(loaded.output, "Invert"), "Invert=1");
    EXPECT_EQ(pinLine(loaded.output, "File Name"), "File Name=bass.tr8");
}

#if !defined(_WIN32)
// On a terminal a dialog with no answer left asks: `script` lends modhost one and types
// the given lines into it; every run is bounded by a timeout.
Result runOnTerminal(const std::string& arguments, const std::string& typed)
{
    const std::string command = "printf '" + typed + "' | timeout 20 script -qec \"" + kModhost + " " + arguments +
                                "\" /dev/null 2>&1";
    Result result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
    const int status = pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST_F(ModhostCli, OnATerminalADialogWithNoAnswerLeftAsks)
{
    const std::string old_file = file("old.tr8");
    struct Case {
        const char* what;
        const char* button;
        std::string typed;
        const char* asked;  // what the prompt says besides the dialog's own line
        const char* file;
        size_t size;  // of `file` afterwards
    };
    const Case cases[] = {
        {"a typed name", "Save", file("typed") + "\\n", "", "typed.tr8", 148},
        {"an existing file kept", "Save", old_file + "\\nn\\n\\n", "old.tr8 exists. Replace it? [y/N]", "old.tr8", 3},
        {"an existing file replaced", "Save", old_file + "\\ny\\n", "old.tr8 exists. Replace it? [y/N]", "old.tr8", 148},
        {"a file that must exist", "Load", file("missing.tr8") + "\\n\\n", "missing.tr8: file not found", "old.tr8", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(old_file, std::ios::trunc) << "old";
        const Result r = runOnTerminal("edit " + kLib + " -g 'set " + std::string(c.button) + "=1' -g 'set " + c.button + "=0'",
                                       c.typed);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find(std::string(c.button) == "Save" ? "Save as (\"Tarrow 8-Stage Envelope Files\" *.tr8) ["
                                                               : "Open (\"Tarrow 8-Stage Envelope Files\" *.tr8) ["),
                  std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find(c.asked), std::string::npos) << r.output;
        EXPECT_EQ(fileBytes(file(c.file)).size(), c.size) << r.output;
    }
}
#endif

TEST_F(ModhostCli, ValidateReportsEveryCheckAsTextAndJson)
{
    const Result list = run("validate --list");
    ASSERT_EQ(list.exit_code, 0) << list.output;
    const std::string report = file("report.json");
    const Result r = run("validate " + pluginPath("Module") + " --strictness 1 --seed 9 --report " + report);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Biquad Filter (legacy): "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" 0 failed"), std::string::npos) << r.output;
    std::ifstream in(report);
    const std::string json((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(json.find("\"passed\": true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"seed\": 9"), std::string::npos);
    // Every check the list names has its line in the text and its entry in the report.
    std::istringstream names(list.output);
    for (std::string line; std::getline(names, line);) {
        const std::string name = line.substr(0, line.find(' '));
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
    const Case cases[] = {{"probe_crashes", "crashed"}, {"probe_hangs", "did not finish within 4 s"}};
    for (const Case& c : cases) {
        const std::string library = pluginPath(c.probe);
        const Result r = run("validate " + library +
                             " --isolate --only instances --only event-storm --only state-round-trip --strictness 2 --timeout 4");
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("failed   event-storm"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("repeat: modhost validate " + library + " --only event-storm --seed 1 --strictness 2"),
                  std::string::npos)
            << r.output;
        // The checks before it and after it ran in their own processes and passed.
        EXPECT_NE(r.output.find("passed   instances"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("passed   state-round-trip"), std::string::npos) << r.output;
    }
}

}  // namespace

namespace {

// A patch of both plug-ins by their names, found with --plugins in the tests' folder.
std::string patchText(const std::string& out_folder)
{
    return R"({ "sample_rate": 8000, "block_size": 32, "duration": 0.5,
  "modules": [
    { "name": "env", "library": "Velmora",
      "pins": { "EnvParams": "1.,0.01,0.,-0.001,", "End Seg": 1, "Gate": "gate:0.01:1" } },
    { "name": "filter", "library": "Module",
      "pins": { "Input": "saw:200", "Input Mode": "SE 0 - 10 volts", "Quality": "Fast Modulation" } }
  ],
  "connections": [ { "from": "env.Envelope Out", "to": "filter.Center Freq" } ],
  "outputs": [ { "from": "filter.Output", "raw": ")" + out_folder + R"(/out.f32" } ]
})";
}

}  // namespace

TEST_F(ModhostCli, RenderRunsAPatchFileAndSummarisesEachModule)
{
    const std::string patch = file("two.json");
    std::ofstream(patch) << patchText(dir.generic_string());
    const Result r = run("render " + patch + " --plugins " + std::filesystem::current_path().string());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("rendered 4000 samples at 8000 Hz through 2 modules"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  env: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  filter: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("wrote filter.  Output -> "), std::string::npos) << r.output;
    EXPECT_EQ(std::filesystem::file_size(file("out.f32")), 4000u * 4);

    // The block size and the length may be changed for a run; nothing else.
    const Result shorter = run("render " + patch + " --plugins " + std::filesystem::current_path().string() +
                               " --duration 0.25 --block 100");
    ASSERT_EQ(shorter.exit_code, 0) << shorter.output;
    EXPECT_EQ(std::filesystem::file_size(file("out.f32")), 2000u * 4);
}

TEST_F(ModhostCli, TheDemoPatchRendersWhereTheToolRuns)
{
    // With its drive on Windows, where a leading "/" would start an option.
    const std::string demo = std::filesystem::absolute(std::string(EXAMPLES_DIR) + "/demo.json").string();
    const Result r = runIn(dir, "render " + demo + " --plugins " + std::filesystem::current_path().string() +
                                    " --duration 0.5");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::vector<float> samples;
    int rate = 0;
    std::string error;
    ASSERT_TRUE(modhost::readAudioFile(file("demo.wav"), samples, &rate, &error)) << error;
    EXPECT_EQ(rate, 44100);
    ASSERT_EQ(samples.size(), 22050u);
    // Quiet before the first note (the filter nearly closed), sounding in it.
    float before = 0, during = 0;
    for (size_t i = 0; i < 8820; ++i) before = std::max(before, std::fabs(samples[i]));
    for (size_t i = 11025; i < 22050; ++i) during = std::max(during, std::fabs(samples[i]));
    EXPECT_GT(during, 0.5f);
    EXPECT_LT(4 * before, during);
    EXPECT_TRUE(std::filesystem::exists(file("envelope.csv")));
}

TEST_F(ModhostCli, PatchesAreRefusedWithTheirPlace)
{
    const std::string patch = file("patch.json");
    std::ofstream(patch) << "{ \"duration\": 1,\n  \"modules\": \"all\" }";
    const std::string good = file("good.json");
    std::ofstream(good) << patchText(dir.generic_string());
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"render " + patch, patch + ":2: \"modules\" must be an array"},
        {"render " + file("missing.json"), "cannot read patch"},
        {"render " + good, "cannot load"},  // the libraries are not beside the patch
        {"render " + good + " --pin Gate=1", "--pin is for a library"},
        {"render " + good + " --wav x.wav", "--wav is for a library"},
        {"render " + kLib + " --plugins .", "--plugins is for a patch file"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.arguments);
        EXPECT_EQ(r.exit_code, 1) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
}

#if !defined(_WIN32)
// Peak memory of one run of the tool, in KiB.
long peakKib(const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(kModhost.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        execv(kModhost.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

TEST_F(ModhostCli, ALongRenderKeepsTheMemoryOfAShortOne)
{
    // Collected in memory, 20 minutes of output would take 200 MiB more than 1 minute.
    auto render = [&](const char* seconds) {
        return peakKib({"render", pluginPath("Module"), "--pin", "Input=noise:1", "--pin", "Center Freq=100",
                        "--block", "256", "--duration", seconds, "--raw", "/dev/null"});
    };
    const long short_kib = render("60"), long_kib = render("1200");
    ASSERT_GT(short_kib, 0);
    ASSERT_GT(long_kib, 0);
    EXPECT_LT(long_kib, short_kib + 16 * 1024) << "1 minute: " << short_kib << " KiB, 20 minutes: " << long_kib << " KiB";
}

TEST_F(ModhostCli, AnEditedModuleRendersAsAStream)
{
    // edit --render takes the blocks as the module makes them: collected, 20
    // minutes at 100 kHz would take 450 MiB more than 1 minute.
    auto render = [&](const char* seconds) {
        return peakKib({"edit", kLib, "--rate", "100000", "--block", "4096", "--gate", "0:1", "--duration", seconds,
                        "--render", "/dev/null"});
    };
    const long short_kib = render("60"), long_kib = render("1200");
    ASSERT_GT(short_kib, 0);
    ASSERT_GT(long_kib, 0);
    EXPECT_LT(long_kib, short_kib + 16 * 1024) << "1 minute: " << short_kib << " KiB, 20 minutes: " << long_kib << " KiB";
}
#endif

namespace {

// A mono 32-bit float WAV of `frames` samples whose data chunk claims `claimed_bytes`.
std::string wavClaiming(uint32_t frames, uint32_t claimed_bytes)
{
    auto word = [](uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    std::string wav = "RIFF" + word(36 + frames * 4, 4) + "WAVEfmt " + word(16, 4) + word(3, 2) + word(1, 2) +
                      word(8000, 4) + word(32000, 4) + word(4, 2) + word(32, 2) + "data" + word(claimed_bytes, 4);
    for (uint32_t i = 0; i < frames; ++i) wav += word(0x3F000000, 4);  // 0.5
    return wav;
}

}  // namespace

TEST_F(ModhostCli, AWavHeaderClaimingMoreThanTheFileHoldsGivesWhatTheFileHolds)
{
    // 258 bytes that claim 4 GiB of samples: the render's length is the 53 frames held.
    const std::string wav = wavClaiming(53, 0xFFFFFFF0u);
    ASSERT_EQ(wav.size(), 256u);
    std::ofstream(file("liar.wav"), std::ios::binary) << wav << std::string(2, '\0');
    std::ofstream(file("liar.json")) << R"({ "sample_rate": 8000, "modules": [ { "name": "f", "library": ")" +
                                            std::filesystem::absolute(pluginPath("Module")).generic_string() +
                                            R"(", "pins": { "Input": "file:liar.wav" } } ], "outputs": [ { "from": "f", "raw": ")" +
                                            dir.generic_string() + R"(/out.f32" } ] })";
    const Result r = run("render " + file("liar.json"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("rendered 53 samples"), std::string::npos) << r.output;
    EXPECT_EQ(std::filesystem::file_size(file("out.f32")), 53u * 4);
}

TEST_F(ModhostCli, Utf8NamesInAPatchReachTheirFiles)
{
    // A library and a file source under names no ANSI code page holds, named in the
    // patch in UTF-8; the patch itself and the output keep plain names.
    const std::filesystem::path folder = dir / std::filesystem::path(u8"\u00f1-\u65e5");
    std::filesystem::create_directories(folder);
    const std::string module_file = pluginPath("Module").substr(pluginPath("Module").rfind('/') + 1);
    std::filesystem::copy_file(pluginPath("Module"), folder / module_file);
#if !defined(_WIN32)
    // The plug-ins find the platform library beside them.
    std::filesystem::copy_file("libplatform_services.so", folder / "libplatform_services.so");
#endif
    std::ofstream(folder / std::filesystem::path(u8"s\u00f1.wav"), std::ios::binary) << wavClaiming(100, 400);
    std::ofstream(file("named.json"), std::ios::binary)
        << "{ \"sample_rate\": 8000, \"modules\": [ { \"name\": \"f\", \"library\": \"\u00f1-\u65e5/Module\","
           " \"pins\": { \"Input\": \"file:\u00f1-\u65e5/s\u00f1.wav\" } } ],"
           " \"outputs\": [ { \"from\": \"f\", \"raw\": \"" + dir.generic_string() + "/named.f32\" } ] }";
    Result r = run("render " + file("named.json"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(std::filesystem::file_size(file("named.f32")), 100u * 4);

    // The same names on the command line: the library and the source by their paths.
    std::filesystem::remove(file("named.f32"));
    const std::u8string folder_name = folder.generic_u8string();
    const std::string utf8_folder(folder_name.begin(), folder_name.end());
    r = run("render \"" + utf8_folder + "/" + module_file + "\" --pin \"Input=file:" + utf8_folder + "/s\u00f1.wav\" --rate 8000 --duration 0.0125 --raw " +
            file("named.f32"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(std::filesystem::file_size(file("named.f32")), 100u * 4);
}

TEST_F(ModhostCli, RenderSaysThatAPatchIsCode)
{
    const Result r = run("render --help");
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("A patch is code"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--plugins"), std::string::npos) << r.output;
}

TEST_F(ModhostCli, ValidateWithoutIsolationFailsWhenThePluginCrashes)
{
    const Result r = run("validate " + pluginPath("probe_crashes") + " --only event-storm --strictness 1");
    EXPECT_NE(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("0 failed"), std::string::npos) << r.output;
#if defined(_WIN32)
    // Whatever the debugger setting, the tool says so itself.
    EXPECT_NE(r.output.find("modhost: crashed: exception 0xc0000005"), std::string::npos) << r.output;
#endif
}

#if !defined(_WIN32)
TEST_F(ModhostCli, PluginsPinsEveryLibraryToItsFolder)
{
    // A link in the folder that leads out of it is a library outside it.
    std::filesystem::create_directories(dir / "pinned");
    std::filesystem::create_symlink(std::filesystem::absolute(pluginPath("Velmora")), dir / "pinned" / "Velmora.so");
    std::ofstream(file("pinned.json")) << R"({ "duration": 0.01, "modules": [ { "name": "e", "library": "Velmora" } ],
  "outputs": [ { "from": "e", "raw": ")" + dir.generic_string() + R"(/e.f32" } ] })";
    const Result r = run("render " + file("pinned.json") + " --plugins " + file("pinned"));
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("is not a file in --plugins"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(file("e.f32")));
}

TEST_F(ModhostCli, InputsThatAreFifosAreRefusedRatherThanWaitedOn)
{
    // Every run is bounded: a tool that waited on a FIFO would be stopped and fail.
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(file("fifo.json").c_str(), 0600), 0);
    const std::string filter = pluginPath("Module");
    const std::string cases[] = {
        "render " + file("fifo.json"),
        "edit " + kLib + " --script " + file("fifo"),
        "edit " + kLib + " --patch " + file("fifo"),
        "render " + filter + " --pin Input=file:" + file("fifo"),
        "info " + file("fifo"),
    };
    for (const std::string& arguments : cases) {
        const Result r = runCommand("timeout 20 " + kModhost + " " + arguments + " 2>&1");
        EXPECT_EQ(r.exit_code, 1) << arguments << "\n" << r.output;
        EXPECT_NE(r.output.find("not a regular file"), std::string::npos) << arguments << "\n" << r.output;
    }
}

TEST_F(ModhostCli, AWindowWithNoDisplayIsRefusedUnlessAskedToBeUnseen)
{
    const Result r = runCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 " + kModhost + " window " +
                                kLib + " 2>&1");
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("there is no display"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SDL_VIDEODRIVER=offscreen"), std::string::npos) << r.output;
}
#endif
