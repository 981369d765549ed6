// Patches: the file's complaints, each at its line; two modules wired together render
// what they render one after the other through a file; the block size and the places
// where blocks split do not change a sample; the editor carries the node text to the
// engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modhost/audio_io.h"
#include "modhost/patch_runner.h"
#include "support/plugin_path.h"
#include "scratch_folder.h"

using namespace modhost;

namespace {

// Plug-ins by absolute path with forward slashes, which JSON strings take as they are
// on both targets.
std::string library(const std::string& name) { return std::filesystem::absolute(pluginPath(name)).generic_string(); }

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class Patches : public ScratchTest {
protected:
    Patches() : ScratchTest("modhost_patch_") {}

    std::string file(const std::string& name) const { return (dir / name).generic_string(); }
    // Writes a patch with @ENV@, @FILTER@ and @DIR@ filled in.
    std::string writePatch(const std::string& name, const std::string& text) const
    {
        std::string filled = replaced(replaced(replaced(text, "@ENV@", library("Velmora")), "@FILTER@", library("Module")),
                                      "@DIR@", dir.generic_string());
        std::ofstream(file(name), std::ios::binary) << filled;
        return file(name);
    }
    void render(const std::string& patch_file, int32_t block = 0) const
    {
        Patch patch = readPatchFile(patch_file);
        if (block > 0) patch.block_size = block;
        PatchRunner runner(patch);
        runner.renderAll();
        runner.finish();
    }
    std::vector<float> raw(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }
};

// An attack to 1, a decay to a sustain at 0.5 (stage 2), a release to 0 (end stage 3).
const char* kEnvelopePins = R"("EnvParams": "1.,1.e-003,0.5,-1.e-004,0.5,100,0.,-2.e-004,", "Sustain Seg": 2, "End Seg": 3)";
// The filter swept by its "Center Freq" in volts, redesigning every sample.
const char* kFilterPins =
    R"("Input": "noise:7:0.5", "Filter Type": "LP", "Input Mode": "SE 0 - 10 volts", "Quality": "Fast Modulation", "Bandwidth": 0.7)";
const char* kGate = R"("Gate": "gate:0.05:1,0.3:0,0.41:1,0.8:0")";

std::string chainPatch(const std::string& extra_filter = "", const std::string& extra_env = "")
{
    // The filter comes first in the file: the runner must still run the envelope first.
    return std::string(R"({ "sample_rate": 44100, "block_size": 64, "duration": 1.0,
  "modules": [
    { "name": "filter", "library": "@FILTER@", "pins": { )") + kFilterPins + " }" + extra_filter + R"( },
    { "name": "env", "library": "@ENV@", "pins": { )" + kEnvelopePins + ", " + kGate + " }" + extra_env + R"( }
  ],
  "connections": [ { "from": "env.Envelope Out", "to": "filter.Center Freq" } ],
  "outputs": [ { "from": "filter", "raw": "@DIR@/chain.f32" }, { "from": "env.Envelope Out", "raw": "@DIR@/env.f32" } ]
})";
}

}  // namespace

TEST_F(Patches, TwoModulesWiredTogetherRenderWhatTheyRenderThroughAFile)
{
    render(writePatch("chain.json", chainPatch()));
    render(writePatch("env_alone.json", std::string(R"({ "duration": 1.0, "block_size": 64,
  "modules": [ { "name": "env", "library": "@ENV@", "pins": { )") + kEnvelopePins + ", " + kGate + R"( } } ],
  "outputs": [ { "from": "env", "wav": "@DIR@/env.wav" } ] })"));
    // The file source is read relative to the patch, and sets the render's length.
    render(writePatch("filter_alone.json", std::string(R"({ "block_size": 64,
  "modules": [ { "name": "filter", "library": "@FILTER@", "pins": { "Center Freq": "file:env.wav", )") + kFilterPins +
                                                R"( } } ],
  "outputs": [ { "from": "filter", "raw": "@DIR@/separate.f32" } ] })"));

    const std::vector<float> envelope = raw("env.f32");
    ASSERT_EQ(envelope.size(), 44100u);
    // The envelope really sweeps: it rises to 1, sustains at 0.5 and falls back to 0.
    EXPECT_EQ(*std::max_element(envelope.begin(), envelope.end()), 1.0f);
    EXPECT_EQ(envelope[static_cast<size_t>(0.25 * 44100)], 0.5f);
    EXPECT_EQ(envelope[static_cast<size_t>(0.40 * 44100)], 0.0f);

    const std::vector<float> chain = raw("chain.f32"), separate = raw("separate.f32");
    ASSERT_EQ(chain.size(), 44100u);
    ASSERT_EQ(separate.size(), chain.size());
    EXPECT_TRUE(chain == separate);
    // The sweep shapes the noise: nearly closed at 0 V (13.75 Hz), open near the top.
    double quiet = 0, loud = 0;
    for (size_t i = 0; i < 2000; ++i) quiet += std::fabs(chain[i]);
    for (size_t i = 3000; i < 5000; ++i) loud += std::fabs(chain[i]);
    EXPECT_GT(loud, 5 * quiet);
}

TEST_F(Patches, AnInputFedByAStreamingOutputIsToldItStreams)
{
    // A constant on "Input" alone lets the filter sleep; the envelope's output, streaming
    // from the gate's rise until the envelope has ended, keeps it filtering just so long.
    const std::string text = std::string(R"({ "duration": 0.6,
  "modules": [
    { "name": "env", "library": "@ENV@", "pins": { )") + kEnvelopePins + R"(, "Gate": "gate:0.05:1,0.3:0" } },
    { "name": "filter", "library": "@FILTER@", "pins": { "Input": 1, "Filter Type": "LP", "Input Mode": 1, "Bandwidth": 0.7 } }
  ],
  "connections": [ { "from": "env.Envelope Out", "to": "filter.Center Freq" } ],
  "outputs": [ { "from": "filter", "raw": "@DIR@/out.f32" }, { "from": "env", "raw": "@DIR@/env.f32" } ] })";
    PatchRunner runner(readPatchFile(writePatch("status.json", text)));
    runner.renderAll();
    runner.finish();
    const std::vector<float> out = raw("out.f32"), envelope = raw("env.f32");
    ASSERT_EQ(out.size(), 26460u);

    const size_t rise = static_cast<size_t>(0.05 * 44100);
    for (size_t i = 0; i < rise; ++i) ASSERT_EQ(out[i], 0.0f) << i;  // silent until the input streams
    EXPECT_NEAR(out[static_cast<size_t>(0.25 * 44100)], 1.0f, 0.05f);  // the constant through the low-pass
    // The envelope ends, reports its output changed once and sleeps; the filter follows.
    const auto ended = static_cast<size_t>(std::find_if(envelope.begin() + static_cast<std::ptrdiff_t>(rise) + 100,
                                                         envelope.end(), [](float v) { return v == 0.0f; }) -
                                           envelope.begin());
    ASSERT_LT(ended, out.size() - 4096);
    for (size_t i = ended + 2048; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
    const RunStats& filter = runner.modules()[1].host->stats();
    EXPECT_EQ(runner.modules()[1].name, "filter");
    EXPECT_GT(filter.sleep_requests, 0);
    EXPECT_GT(filter.frames_asleep, 0);
}

TEST_F(Patches, BlockSizesAndSplitBlocksLeaveEverySampleAsItWas)
{
    render(writePatch("reference.json", chainPatch()));
    const std::vector<float> reference = raw("chain.f32");
    ASSERT_EQ(reference.size(), 44100u);

    for (int32_t block : {1, 17, 441, 4096}) {
        render(writePatch("blocks.json", chainPatch()), block);
        EXPECT_TRUE(raw("chain.f32") == reference) << "block " << block;
    }
    // Changes that alter nothing still split the blocks where they fall, in both
    // interfaces: the envelope's stretch, and the filter's block, which redesigns from the
    // same samples.
    render(writePatch("split.json",
                      chainPatch(R"(, "changes": [ { "at": 0.1234, "pin": "Quality", "value": "Fast Modulation" },
                                                  { "at": 0.5001, "pin": "Filter Type", "value": 0 } ])",
                                 R"(, "changes": [ { "at": 0.0777, "pin": "Invert", "value": "No" } ])")));
    EXPECT_TRUE(raw("chain.f32") == reference);
}

TEST_F(Patches, TheEditorTurnsTheStoredNodeTextIntoTheEnginesParameters)
{
    // No "EnvParams": a restored editor reads the node text (attack 100 ms to the top,
    // decay to half, sustain) and hands the engine the parameters it derives.
    const std::string nodes = "(0.0,0.0)(1.0,10.0)(2.0,5.0)(3.0,5.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)";
    const std::string patch = R"({ "duration": 0.5,
  "modules": [ { "name": "env", "library": "@ENV@", "editor": @EDITOR@,
                 "pins": { "nodes": ")" + nodes + R"(", "Sustain Seg": 2, "End Seg": 3, "Gate": "gate:0.01:1" } } ],
  "outputs": [ { "from": "env", "raw": "@DIR@/env.f32" } ] })";
    render(writePatch("edited.json", replaced(patch, "@EDITOR@", "true")));
    const std::vector<float> edited = raw("env.f32");
    ASSERT_EQ(edited.size(), 22050u);
    EXPECT_EQ(edited[static_cast<size_t>(0.011 * 44100)] > 0.0f, true);
    EXPECT_EQ(*std::max_element(edited.begin(), edited.end()), 1.0f);
    EXPECT_EQ(edited.back(), 0.5f);  // the sustain level, held while the gate stays high

    // Without the editor the node text is only kept: the engine stays silent.
    render(writePatch("kept.json", replaced(patch, "@EDITOR@", "false")));
    const std::vector<float> kept = raw("env.f32");
    EXPECT_EQ(*std::max_element(kept.begin(), kept.end()), 0.0f);
}

TEST_F(Patches, EveryMalformedPatchIsRefusedAtItsLine)
{
    struct Case {
        const char* what;
        std::string text;
        int line;
        const char* message;
    };
    const std::string modules = R"(  "modules": [
    { "name": "env", "library": "@ENV@" },
    { "name": "filter", "library": "@FILTER@", "pins": { "Input": "noise:1" } }
  ],
)";
    const std::string output = R"(  "outputs": [ { "from": "filter", "raw": "@DIR@/out.f32" } ] })";
    auto withConnections = [&](const std::string& connections) {
        return "{ \"duration\": 0.1,\n" + modules + "  \"connections\": [\n" + connections + "\n  ],\n" + output;
    };
    auto withModules = [&](const std::string& module_lines) {
        return "{ \"duration\": 0.1,\n  \"modules\": [\n" + module_lines + "\n  ],\n" + output;
    };
    const Case cases[] = {
        {"bad JSON", "{ \"duration\": 0.1,\n  \"modules\": [\n    { \"name\": \"env\" \"library\": \"x\" }\n  ] }", 3,
         "bad JSON"},
        {"a key twice", "{ \"duration\": 0.1,\n  \"duration\": 0.2 }", 2, "given twice"},
        {"unknown key", "{ \"duration\": 0.1,\n  \"conections\": [] }", 2, "unknown key \"conections\""},
        {"wrong type", "{\n  \"sample_rate\": \"fast\" }", 2, "\"sample_rate\" must be a number"},
        {"wrong type in a module", withModules(R"(    { "name": "env", "library": "@ENV@",
      "pins": [ "Gate" ] })"), 4, "\"pins\" must be an object"},
        {"a pin value of no type", withModules(R"(    { "name": "env", "library": "@ENV@",
      "pins": { "Gate": [ 1 ] } })"), 4, "must be a string, a number or true/false"},
        {"a block of no size", "{ \"duration\": 0.1,\n  \"block_size\": 0.5 }", 2, "\"block_size\""},
        {"no modules", "{ \"duration\": 0.1,\n  \"modules\": [],\n" + output, 2, "\"modules\" is empty"},
        {"two modules of one name", withModules(R"(    { "name": "filter", "library": "@FILTER@" },
    { "name": "filter", "library": "@FILTER@" })"), 4, "two modules are named \"filter\""},
        {"a library that is not there", withModules(R"(    { "name": "filter", "library": "@DIR@/NoSuchPlugin" })"), 3,
         "cannot load"},
        {"unknown pin", withModules(R"(    { "name": "filter", "library": "@FILTER@",
      "pins": { "Centre Freq": 0.5 } })"), 4, "unknown pin \"Centre Freq\" of module \"filter\""},
        {"unknown source type", withModules(R"(    { "name": "filter", "library": "@FILTER@",
      "pins": { "Input": "wobble:3" } })"), 4, "bad source \"wobble:3\""},
        {"a value the pin cannot take", withModules(R"(    { "name": "filter", "library": "@FILTER@",
      "pins": { "Filter Type": "Wobbly" } })"), 4, "not a number or list item"},
        {"a source on an output", withModules(R"(    { "name": "filter", "library": "@FILTER@",
      "pins": { "Output": 1 } })"), 4, "is an output"},
        {"a change of an audio pin", withModules(R"(    { "name": "filter", "library": "@FILTER@",
      "changes": [
        { "at": 0.5, "pin": "Input", "value": 1 } ] })"), 5, "for non-audio pins"},
        {"an editor the module lacks", withModules(R"(    { "name": "filter", "library": "@FILTER@",
      "editor": true })"), 3, "has no editor"},
        {"unknown module", withConnections(R"(    { "from": "env.Envelope Out", "to": "filtre.Center Freq" })"), 7,
         "unknown module \"filtre\""},
        {"unknown pin of a connection", withConnections(R"(    { "from": "env.Envelope Output", "to": "filter.Center Freq" })"), 7,
         "unknown pin \"Envelope Output\" of module \"env\""},
        {"a connection from an input", withConnections(R"(    { "from": "env.Gate", "to": "filter.Center Freq" })"), 7,
         "runs from an audio output, and \"env.Gate\" is an input"},
        {"a connection to a list pin", withConnections(R"(    { "from": "env.Envelope Out", "to": "filter.Filter Type" })"), 7,
         "runs to an audio input, and \"filter.Filter Type\" is not an audio pin (Enum)"},
        {"a connection without a pin", withConnections(R"(    { "from": "env.Envelope Out", "to": "filter" })"), 7,
         "\"to\" must name an input pin"},
        {"two sources on one input: a setting and a connection",
         withConnections(R"(    { "from": "env.Envelope Out", "to": "filter.Input" })"), 7,
         "two sources on one input: \"filter.Input\" is fed at"},
        {"two sources on one input: two connections", withConnections(R"(    { "from": "env.Envelope Out", "to": "filter.Gain" },
    { "from": "env.Envelope Out", "to": "filter.Gain" })"), 8, "two sources on one input: \"filter.Gain\""},
        {"a cycle", withConnections(R"(    { "from": "env.Envelope Out", "to": "filter.Gain" },
    { "from": "filter.Output", "to": "env.Gate" })"), 7, "the connections form a cycle: env -> filter -> env"},
        {"a module feeding itself", withConnections(R"(    { "from": "filter.Output", "to": "filter.Bandwidth" })"), 7,
         "cycle: filter -> filter"},
        {"an output from an input", "{ \"duration\": 0.1,\n" + modules + R"(  "outputs": [
    { "from": "filter.Input", "raw": "@DIR@/out.f32" } ] })", 7, "\"Input\" is not an audio output"},
        {"an output of two formats", "{ \"duration\": 0.1,\n" + modules + R"(  "outputs": [
    { "from": "filter", "raw": "@DIR@/a.f32", "wav": "@DIR@/a.wav" } ] })", 7, "exactly one of"},
        {"no duration and no file", "{\n" + modules + output, 1, "no \"duration\""},
    };
    for (const Case& c : cases) {
        const std::string path = writePatch("patch.json", c.text);
        try {
            Patch patch = readPatchFile(path);
            PatchRunner runner(patch);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const PatchError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(path + ":" + std::to_string(c.line) + ":", 0), 0u) << c.what << ": " << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
}

// A chain of filters, each fed by the one before; written in the file from the last to
// the first, or the other way round.
std::string filterChain(int length, bool last_first)
{
    std::string modules, connections;
    for (int k = 0; k < length; ++k) {
        const int i = last_first ? length - 1 - k : k;
        modules += std::string(k ? ",\n" : "") + R"(    { "name": "f)" + std::to_string(i) + R"(", "library": "@FILTER@", "pins": { )" +
                   (i == 0 ? R"("Input": "saw:200:0.5", )" : "") + R"("Center Freq": 200, "Bandwidth": 0.2 } })";
        if (i > 0)
            connections += std::string(connections.empty() ? "" : ",\n") + R"(    { "from": "f)" + std::to_string(i - 1) +
                           R"(.Output", "to": "f)" + std::to_string(i) + R"(.Input" })";
    }
    return R"({ "sample_rate": 8000, "block_size": 32, "duration": 0.05,
  "modules": [
)" + modules + R"(
  ],
  "connections": [
)" + connections + R"(
  ],
  "outputs": [ { "from": "f)" + std::to_string(length - 1) + R"(", "raw": "@DIR@/chain.f32" } ] })";
}

TEST_F(Patches, AChainRunsInSignalOrderAndEachStageHearsOnlyTheStatusesItNeeds)
{
    constexpr int kLength = 40;
    auto run = [&](bool last_first, std::vector<int64_t>& events) {
        PatchRunner runner(readPatchFile(writePatch("chain.json", filterChain(kLength, last_first))));
        runner.renderAll();
        runner.finish();
        events.clear();
        for (const auto& module : runner.modules()) events.push_back(module.host->stats().events);
        std::vector<std::string> order;
        for (const auto& module : runner.modules()) order.push_back(module.name);
        return order;
    };
    std::vector<int64_t> forward_events, backward_events;
    const std::vector<std::string> forward = run(false, forward_events);
    const std::vector<float> forward_samples = raw("chain.f32");
    const std::vector<std::string> backward = run(true, backward_events);
    ASSERT_EQ(forward.size(), static_cast<size_t>(kLength));
    for (int i = 0; i < kLength; ++i) EXPECT_EQ(backward[static_cast<size_t>(i)], "f" + std::to_string(i));
    EXPECT_EQ(forward, backward);
    EXPECT_TRUE(raw("chain.f32") == forward_samples);
    // The saw passes down the whole chain.
    EXPECT_TRUE(std::any_of(forward_samples.begin(), forward_samples.end(), [](float v) { return v != 0.0f; }));
    // The statuses a stage's output reports for one frame reach the next stage as one:
    // no stage further down hears more than the first one fed by another.
    for (size_t i = 2; i < forward_events.size(); ++i)
        EXPECT_LE(forward_events[i], forward_events[1]) << forward[i] << " of " << kLength;
}
