// What modhost writes, as a user meets it: a refused run touches no file, no output may
// destroy an input or another output, a failed write is a failure with its reason and
// leaves the earlier file, and the editor's picture is all that the editor draws.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "support/plugin_path.h"

namespace {

using namespace modhost_cli_test;
namespace fs = std::filesystem;

const std::string kVelmora = pluginPath("Velmora");
const std::string kFilter = pluginPath("Module");
constexpr char kEarlier[] = "the user's earlier file";

std::string absolutePlugin(const std::string& name) { return fs::absolute(pluginPath(name)).generic_string(); }

// A patch of the envelope (with its editor) feeding the filter, writing `outputs`.
std::string twoModulePatch(const std::string& outputs, const std::string& extra = {})
{
    return R"j({ "sample_rate": 8000, "block_size": 32, "duration": 0.25,
  "modules": [
    { "name": "env", "library": ")j" + absolutePlugin("Velmora") + R"j(", "editor": true,
      "pins": { "nodes": "(0.0,0.0)(0.2,10.0)(1.5,7.5)(3.0,6.5)(4.5,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)",
                "Sustain Seg": 2, "End Seg": 3, "Gate": "gate:0.01:1" } },
    { "name": "filter", "library": ")j" + absolutePlugin("Module") + R"j(", "pins": { "Input": "saw:200" } }
  ],
  "connections": [ { "from": "env.Envelope Out", "to": "filter.Center Freq" } )j" + extra + R"j( ],
  "outputs": [ )j" + outputs + R"j( ]
})j";
}

class ModhostOutputs : public ModhostCli {
protected:
    // A file holding kEarlier.
    std::string earlier(const char* name) const
    {
        std::ofstream(file(name), std::ios::binary) << kEarlier;
        return file(name);
    }
    std::string patch(const char* name, const std::string& text) const
    {
        std::ofstream(file(name), std::ios::binary) << text;
        return file(name);
    }
    // The folder holds exactly these names: no temporary is left behind.
    void expectOnly(std::vector<std::string> names, const std::string& context) const
    {
        std::vector<std::string> present;
        for (const auto& entry : fs::directory_iterator(dir)) present.push_back(entry.path().filename().string());
        std::sort(present.begin(), present.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(present, names) << context;
    }
};

// Every refusal is made before any output is touched: each case's kept files keep their
// bytes, and nothing new appears beside them.
TEST_F(ModhostOutputs, ARefusedRunLeavesEveryFileAsItWas)
{
    fs::create_directories(dir / "out");
    const std::string good = earlier("good.wav");
    const std::string in = file("in.wav");
    ASSERT_EQ(run("render " + kFilter + " --pin Input=saw:100 --duration 0.05 --wav " + in).exit_code, 0);
    const std::string in_bytes = fileBytes(in);
    const std::string library = (dir / ("copy" + fs::path(kVelmora).extension().string())).string();
    fs::copy_file(kVelmora, library);
    const std::string library_bytes = fileBytes(library);
    const std::string lines = patch("pins.txt", "Invert=0\n");
    const std::string out = dir.generic_string();

    const std::string cycle = patch("cycle.json", twoModulePatch(R"({ "from": "filter.Output", "wav": ")" + out +
                                                                     R"(/good.wav" })",
                                                                 R"(, { "from": "filter.Output", "to": "env.Gate" })"));
    const std::string late_folder = patch(
        "late.json", twoModulePatch(R"({ "from": "filter.Output", "wav": ")" + out + R"(/good.wav" },
                                       { "from": "env.Envelope Out", "raw": ")" + out + R"(/missing/e.f32" })"));
    const std::string itself = patch("itself.json", twoModulePatch(R"({ "from": "filter.Output", "wav": ")" + out +
                                                                   R"(/out/../itself.json" })"));
    const std::string itself_bytes = fileBytes(itself);
    const std::string two_names = patch(
        "two_names.json", twoModulePatch(R"({ "from": "filter.Output", "wav": ")" + out + R"(/out/s.wav" },
                                            { "from": "env.Envelope Out", "csv": ")" + out + R"(/out/../out/s.wav" })"));
    struct Case {
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {"render " + cycle, "cycle"},
        {"render " + late_folder, "does not exist"},
        {"render " + itself, "is the patch"},
        {"render " + two_names, "are one file"},
        {"render " + kFilter + " --pin Input=file:" + in + " --wav " + in, "is the file source"},
        {"render " + kFilter + " --pin Input=file:" + out + "/out/../in.wav --raw " + in, "is the file source"},
        {"render " + kVelmora + " --wav " + good + " --csv " + good, "are one file"},
        {"render " + library + " --wav " + library, "is the library"},
        {"render " + kVelmora + " --wav " + out + "/missing/x.wav", "does not exist"},
        {"paint " + library + " -o " + library, "is the library"},
        {"paint " + kVelmora + " --patch " + lines + " -o " + lines, "is the patch"},
        {"edit " + kVelmora + " --render " + good + " --csv " + good, "are one file"},
        {"edit " + kVelmora + " --png " + good + " --render " + good, "are one file"},
        {"edit " + kVelmora + " --patch " + itself + " --render " + itself, "is the patch"},
        {"validate " + library + " --report " + library, "is the library"},
        {"validate " + kVelmora + " --report " + out + "/missing/report.json", "does not exist"},
        // Checked when the window would open, not when it closes after the user's edits.
        {"window " + library + " --save-patch " + library, "is the library"},
        {"window " + kVelmora + " --save-patch " + out + "/missing/p.json", "does not exist"},
        {"window " + kVelmora + " --save-patch " + good + " --wav " + good, "are one file"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.arguments);
        EXPECT_EQ(r.exit_code, 1) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
        EXPECT_EQ(fileBytes(good), kEarlier) << c.arguments;
        EXPECT_TRUE(fileBytes(in) == in_bytes) << c.arguments;
        EXPECT_TRUE(fileBytes(library) == library_bytes) << c.arguments;
        EXPECT_TRUE(fileBytes(itself) == itself_bytes) << c.arguments;
        EXPECT_FALSE(fs::exists(dir / "out" / "s.wav")) << c.arguments;
    }
    expectOnly({"good.wav", "in.wav", fs::path(library).filename().string(), "pins.txt", "cycle.json", "late.json",
                "itself.json", "two_names.json", "out"},
               "after the refusals");
}

// A device that takes nothing, and a disk that fills: each writer fails with the
// reason, exits 1, and the earlier file keeps its bytes with no temporary beside it.
TEST_F(ModhostOutputs, AFailedWriteIsAFailureAndKeepsTheEarlierFile)
{
    struct Case {
        std::string arguments;  // each writes to OUT
        bool under_wine;        // /dev/full is a device to Wine's programs too
    };
    const Case cases[] = {
        {"render " + kVelmora + " --wav OUT", true},
        {"render " + kVelmora + " --csv OUT", true},
        {"render " + kVelmora + " --raw OUT", true},
        {"paint " + kVelmora + " -o OUT", true},
        {"edit " + kVelmora + " --png OUT", true},
        {"edit " + kVelmora + " --render OUT", true},
        {"edit " + kVelmora + " --csv OUT", true},
        {"validate " + kVelmora + " --only pin-table --report OUT", true},
    };
    auto with = [](std::string arguments, const std::string& out) {
        arguments.replace(arguments.find("OUT"), 3, out);
        return arguments;
    };
    for (const Case& c : cases) {
#if defined(_WIN32)
        if (c.under_wine)
#endif
        {
            const Result r = run(with(c.arguments, "/dev/full"));
            EXPECT_EQ(r.exit_code, 1) << c.arguments << "\n" << r.output;
            EXPECT_NE(r.output.find("/dev/full"), std::string::npos) << c.arguments << "\n" << r.output;
            EXPECT_EQ(r.output.find("# painted"), std::string::npos) << c.arguments << "\n" << r.output;
        }
        // A disk that takes 100 bytes of each file.
        const std::string kept = earlier("kept");
        const ScopedEnvironment full_disk("MODHOST_TEST_DISK_BYTES", "100");
        const Result r = run(with(c.arguments, kept));
        EXPECT_EQ(r.exit_code, 1) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find("No space left on device"), std::string::npos) << c.arguments << "\n" << r.output;
        EXPECT_EQ(fileBytes(kept), kEarlier) << c.arguments;
        expectOnly({"kept"}, c.arguments);
    }
}

#if !defined(_WIN32)
// SIGINT or SIGTERM in the middle of a render: the tool dies of it, the earlier file
// keeps its bytes, and the temporary it was writing is gone.
TEST_F(ModhostOutputs, AnInterruptedRenderLeavesTheEarlierFileAndNoTemporary)
{
    for (const int signal_number : {SIGINT, SIGTERM}) {
        const std::string kept = earlier("long.wav");
        const pid_t child = fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            execl(kModhost.c_str(), kModhost.c_str(), "render", kFilter.c_str(), "--pin", "Input=noise:1", "--rate",
                  "1000000", "--duration", "3600", "--wav", kept.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(child, 0);
        // Wait, at most 20 s, until the render is writing its temporary.
        bool writing = false;
        for (int tries = 0; tries < 2000 && !writing; ++tries) {
            for (const auto& entry : fs::directory_iterator(dir))
                writing = writing || (entry.path().filename().string().find(".tmp") != std::string::npos &&
                                      fs::file_size(entry.path()) > 0);
            if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(writing) << "no temporary appeared";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
        EXPECT_EQ(fileBytes(kept), kEarlier) << "signal " << signal_number;
        expectOnly({"long.wav"}, "signal " + std::to_string(signal_number));
    }
}

#endif

// The editor draws level 0 and the time axis on row H and its right edge on column W:
// the picture is the W + 1 by H + 1 surface lent for it, and a fresh editor's level-0
// line shows along its bottom row.
TEST_F(ModhostOutputs, ThePictureHoldsRowHAndColumnW)
{
    const Result r = run("paint " + kVelmora + " --size 200x100 -o " + file("fresh.png"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("painted 200x100 (a 201x101 picture)"), std::string::npos) << r.output;
    const std::string png = fileBytes(file("fresh.png"));
    ASSERT_GT(png.size(), 24u);
    auto word = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    EXPECT_EQ(word(16), 201u);
    EXPECT_EQ(word(20), 101u);
}

// A hand-written patch holds none of the editor's look: the editor starts as new, its
// colours and view in the pins, and the patch's own values on top. The demo then paints
// as the main job paints the same envelope.
TEST_F(ModhostOutputs, TheDemoPatchPaintsAsTheMainJobsEditor)
{
    const std::string demo = fs::absolute(std::string(EXAMPLES_DIR) + "/demo.json").string();
    const std::string view = " --size 400x200 -g \"set Horiz Zoom=1.6\" -g \"drag node 3 by 0,0\" --hold -o ";
    const Result main_job = run("paint " + kVelmora +
                                " --pin \"nodes=(0.0,0.0)(0.2,10.0)(1.5,7.5)(3.0,6.5)(4.5,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)\""
                                " -g \"set Sustain Seg=2\" -g \"set End Seg=3\"" + view + file("main.png"));
    ASSERT_EQ(main_job.exit_code, 0) << main_job.output;
    const Result patched = run("paint " + kVelmora + " --patch " + demo + view + file("demo.png"));
    ASSERT_EQ(patched.exit_code, 0) << patched.output;
    EXPECT_TRUE(fileBytes(file("demo.png")) == fileBytes(file("main.png")));

    // The pins it leaves: the default colours, the patch's stages.
    const Result edited = run("edit " + kVelmora + " --patch " + demo);
    ASSERT_EQ(edited.exit_code, 0) << edited.output;
    for (const char* pin : {"Bkgd RGB=2565927\n", "Line RGB=16765440\n", "Horiz Zoom=1\n", "Sustain Seg=2\n", "End Seg=3\n"})
        EXPECT_NE(edited.output.find(pin), std::string::npos) << pin << edited.output;

    // A button's stored state is no press: a hand-written patch holding "Save" and "Load"
    // at 0 opens no dialog.
    const std::string buttons = patch("buttons.json", R"({ "duration": 1, "modules": [ { "name": "env",
        "library": ")" + absolutePlugin("Velmora") + R"(", "editor": true, "pins": { "Save": 0, "Load": 0, "Invert": 1 } } ],
        "outputs": [ { "from": "env", "raw": "e.f32" } ] })");
    const Result pressed = run("edit " + buttons + " --log");
    ASSERT_EQ(pressed.exit_code, 0) << pressed.output;
    EXPECT_EQ(pressed.output.find("dialog"), std::string::npos) << pressed.output;
    EXPECT_NE(pressed.output.find("Invert=1\n"), std::string::npos) << pressed.output;

    // Pins an editor saved are restored as they stand, black included.
    std::string saved = edited.output;
    const size_t background = saved.find("Bkgd RGB=2565927");
    ASSERT_NE(background, std::string::npos);
    saved.replace(background, 16, "Bkgd RGB=0");
    const std::string lines = patch("saved.txt", saved);
    const Result restored = run("edit " + kVelmora + " --patch " + lines);
    ASSERT_EQ(restored.exit_code, 0) << restored.output;
    EXPECT_NE(restored.output.find("Bkgd RGB=0\n"), std::string::npos) << restored.output;
}

// A patch where a command takes a library opens the patch's module that has an editor.
TEST_F(ModhostOutputs, APatchGivenAsTheLibraryOpensItsEditorsModule)
{
    const std::string out = dir.generic_string();
    const std::string two = patch("two.json", twoModulePatch(R"({ "from": "filter.Output", "raw": ")" + out + R"(/o.f32" })"));
    Result r = run("paint " + two + " -o " + file("from_patch.png"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    r = run("paint " + kVelmora + " --patch " + two + " -o " + file("from_lib.png"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(fileBytes(file("from_patch.png")) == fileBytes(file("from_lib.png")));
    r = run("edit " + two);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("Sustain Seg=2\n"), std::string::npos) << r.output;

    const std::string filter_only = patch(
        "filter.json", R"({ "duration": 1, "modules": [ { "name": "f", "library": ")" + absolutePlugin("Module") +
                          R"(" } ], "outputs": [ { "from": "f.Output", "raw": "f.f32" } ] })");
    const struct {
        std::string arguments;
        const char* message;
    } refusals[] = {
        {"paint " + filter_only + " -o " + file("none.png"), "has no editor"},
        {"paint " + two + " --patch " + two + " -o " + file("none.png"), "is a patch"},
    };
    for (const auto& c : refusals) {
        r = run(c.arguments);
        EXPECT_EQ(r.exit_code, 1) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
    }
    EXPECT_FALSE(fs::exists(file("none.png")));
}

}  // namespace
