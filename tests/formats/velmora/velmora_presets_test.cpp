// Velmora's factory presets: their node texts are nine finite nodes in order, each
// sounds as its name promises at the rates a DAW runs at (the parameter text made from
// the nodes at that rate, as the adapter makes it), and the envelope files in examples/
// load back through the editor's Load into the same envelope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "formats/velmora/preset_files/preset_files.h"
#include "formats/velmora/presets.h"
#include "plugins/velmora/editor/editor_fixture.h"
#include "velmora/dsp/params_text.h"
#include "velmora/editor/envelope_record.h"
#include "velmora/editor/node_text.h"

namespace {

using Nodes = std::array<velmora::EnvelopeNode, velmora::kNodes>;

const adapter::PresetValue* valueOf(const adapter::DawPreset& preset, int pin)
{
    for (int k = 0; k < preset.count; ++k)
        if (preset.values[k].pin == pin) return &preset.values[k];
    return nullptr;
}

int numberOf(const adapter::DawPreset& preset, int pin)
{
    const adapter::PresetValue* value = valueOf(preset, pin);
    EXPECT_TRUE(value) << preset.name << " sets no pin " << pin;
    return value ? static_cast<int>(value->number) : 0;
}

Nodes nodesOf(const adapter::DawPreset& preset)
{
    Nodes nodes = velmora::EnvelopeRecord::initial().node;
    const adapter::PresetValue* value = valueOf(preset, velmora::kPinNodes);
    EXPECT_TRUE(value && value->text) << preset.name;
    if (value && value->text) {
        EXPECT_TRUE(velmora::readNodeText(value->text, nodes)) << preset.name;
    }
    return nodes;
}

// The presets that set an envelope: all but "Default".
std::vector<adapter::DawPreset> envelopes()
{
    std::vector<adapter::DawPreset> out;
    for (const adapter::DawPreset& preset : velmora::kPresets)
        if (preset.count > 0) out.push_back(preset);
    EXPECT_EQ(out.size(), 5u);
    return out;
}

const adapter::DawPreset& presetNamed(const std::string& name)
{
    for (const adapter::DawPreset& preset : velmora::kPresets)
        if (name == preset.name) return preset;
    ADD_FAILURE() << "no preset " << name;
    return velmora::kPresets[0];
}

// Every sample from `from_ms` up to `to_ms` lies within [low, high]. A stage's level is
// summed a sample at a time in single precision, so a long stage ends a few ms from its
// node: windows keep that far from the ends of long stages.
struct Window {
    double from_ms, to_ms;
    float low, high;
};

struct Sound {
    const char* preset;
    double gate_on_ms, gate_off_ms;  // gate_off_ms < 0: held to the end
    double length_ms;
    std::vector<Window> windows;
    const char* what;  // what a player hears, for the failure message
};

const Sound kSounds[] = {
    {"Pluck", 0, -1, 1000,
     {{2.2, 3.0, 0.98f, 1.0f}, {79, 81, 0.38f, 0.42f}, {250, 290, 0.001f, 0.1f}, {301, 1000, 0.0f, 0.0f}},
     "full at once, then silent 300 ms after the start though the key stays down"},
    {"Organ Gate", 10, 510, 700,
     {{0, 10, 0.0f, 0.0f}, {15.1, 510, 1.0f, 1.0f}, {514.5, 515.5, 0.4f, 0.6f}, {520.2, 700, 0.0f, 0.0f}},
     "full level exactly while the key is down, gone 10 ms after it comes up"},
    {"Pad Swell", 0, 2500, 6000,
     {{90, 110, 0.05f, 0.08f},
      {1499, 1501, 0.99f, 1.0f},
      {2001, 2500, 0.8f, 0.8f},
      {3499, 3501, 0.52f, 0.55f},
      {5400, 5480, 0.001f, 0.1f},
      {5520, 6000, 0.0f, 0.0f}},
     "a slow swell, waiting at 0.8, above two thirds of that a second after release, silent after 3 s"},
    {"Percussive Decay", 0, -1, 2000,
     {{1.1, 1.5, 0.98f, 1.0f},
      {59.5, 60.5, 0.48f, 0.52f},
      {249.5, 250.5, 0.18f, 0.22f},
      {1100, 1190, 0.0005f, 0.05f},
      {1201, 2000, 0.0f, 0.0f}},
     "a hit, half level at 60 ms, a fifth at 250 ms, silent at 1.2 s"},
    {"Two-Stage Attack", 0, 1000, 1500,
     {{19.5, 20.5, 0.58f, 0.62f}, {299, 301, 0.77f, 0.81f}, {602, 1000, 1.0f, 1.0f}, {1149, 1151, 0.48f, 0.52f},
      {1301, 1500, 0.0f, 0.0f}},
     "0.6 at 20 ms, a slow climb to full at 600 ms held with the key, 300 ms release"},
};

}  // namespace

TEST(VelmoraPresets, DefaultFirstThenTheFiveEnvelopesEachWithANameOfItsOwn)
{
    // The first program is what a JACK program starts with: a new instance's state.
    EXPECT_STREQ(velmora::kPresets[0].name, "Default");
    EXPECT_EQ(velmora::kPresets[0].count, 0);
    std::set<std::string> names;
    for (const adapter::DawPreset& preset : velmora::kPresets) names.insert(preset.name);
    EXPECT_EQ(names, (std::set<std::string>{"Default", "Pluck", "Organ Gate", "Pad Swell", "Percussive Decay",
                                            "Two-Stage Attack"}));
    EXPECT_EQ(std::size(velmora::kPresets), names.size());
}

TEST(VelmoraPresets, NodesAreNineFiniteNodesInTimeOrderAndTheStagesFitThem)
{
    for (const adapter::DawPreset& preset : envelopes()) {
        SCOPED_TRACE(preset.name);
        const adapter::PresetValue* nodes_value = valueOf(preset, velmora::kPinNodes);
        ASSERT_TRUE(nodes_value && nodes_value->text);
        const std::string text = nodes_value->text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '('), velmora::kNodes);
        EXPECT_EQ(std::count(text.begin(), text.end(), ')'), velmora::kNodes);
        // Parsed from a record of NaN nodes, so that a node the text misses shows.
        Nodes nodes;
        nodes.fill({NAN, NAN});
        EXPECT_TRUE(velmora::readNodeText(text, nodes)) << "the text must end right after its last ')'";
        for (size_t k = 0; k < nodes.size(); ++k) {
            EXPECT_TRUE(std::isfinite(nodes[k].x) && std::isfinite(nodes[k].y)) << "node " << k;
            EXPECT_GE(nodes[k].y, 0.0f) << "node " << k;
            EXPECT_LE(nodes[k].y, 100.0f) << "node " << k;
            if (k > 0) {
                EXPECT_GT(nodes[k].x, nodes[k - 1].x) << "node " << k;
            }
        }
        EXPECT_EQ(nodes[0].x, 0.0f);
        EXPECT_EQ(nodes[0].y, 100.0f) << "every envelope starts from silence";

        const int end = numberOf(preset, velmora::kPinEndSeg);
        const int sustain = numberOf(preset, velmora::kPinSustainSeg);
        EXPECT_GE(end, 0);
        EXPECT_LT(end, velmora::kStages);
        EXPECT_TRUE(sustain == velmora::kNoSustain || (sustain >= 0 && sustain < end)) << sustain;
        EXPECT_EQ(nodes[static_cast<size_t>(velmora::endNodeIndex(static_cast<int16_t>(end)))].y, 100.0f)
            << "the end node is silent";
        // The editor opens on the whole envelope: the end node, after the sustain gap (30 %
        // of the width) where there is one, between half and 95 % of the width.
        const float zoom = valueOf(preset, velmora::kPinHorizZoom) ? valueOf(preset, velmora::kPinHorizZoom)->number : 1;
        const float end_percent = zoom * nodes[static_cast<size_t>(velmora::endNodeIndex(static_cast<int16_t>(end)))].x +
                                  (sustain < end ? 30.0f : 0.0f);
        EXPECT_GE(end_percent, 50.0f);
        EXPECT_LE(end_percent, 95.0f);
        EXPECT_EQ(numberOf(preset, velmora::kPinInvert), 0);
        EXPECT_EQ(numberOf(preset, velmora::kPinAmpMod), 0);
        // The adapter makes the parameter text from the nodes at the host's rate: a
        // preset holding one would play at the rate it was written for.
        EXPECT_EQ(valueOf(preset, velmora::kPinEnvParams), nullptr);
        for (int k = 0; k < preset.count; ++k) {
            EXPECT_GE(preset.values[k].pin, 0);
            EXPECT_LT(preset.values[k].pin, velmora::kPinCount);
            EXPECT_EQ(preset.values[k].text != nullptr, velmora::kPinRows[preset.values[k].pin].data_type == PinText);
        }
    }
}

size_t frameAt(double ms, float rate) { return static_cast<size_t>(std::llround(ms * rate / 1000.0)); }

// A preset on the audio module as a DAW applies it: its values on their pins and the
// parameter text made from its nodes at the host's rate; then a gate, and the output.
class PresetSound : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override
    {
        std::string error;
        library = modhost::PluginLibrary::load(pluginPath("Velmora"), &error);
        ASSERT_TRUE(library) << error;
    }

    std::vector<float> render(const adapter::DawPreset& preset, float rate, double gate_on_ms, double gate_off_ms,
                              double length_ms)
    {
        std::string error;
        auto module = modhost::ModuleInstance::create(*library, &error);
        EXPECT_TRUE(module) << error;
        if (!module) return {};
        module->setSampleRate(rate);
        module->setBlockSize(64);
        module->open();
        for (int k = 0; k < preset.count; ++k) {
            const adapter::PresetValue& value = preset.values[k];
            if (module->pins()[static_cast<size_t>(value.pin)].slot < 0) continue;  // the editor's own pins
            modhost::PinValue pin;
            if (value.text) pin.text = value.text;
            else pin.integer = static_cast<int32_t>(value.number);
            module->setPinValue(value.pin, pin);
        }
        modhost::PinValue params;
        params.text = velmora::writeParamsText(nodesOf(preset), numberOf(preset, velmora::kPinEndSeg), rate);
        module->setPinValue(velmora::kPinEnvParams, params);

        std::vector<std::pair<int64_t, float>> gate = {{static_cast<int64_t>(frameAt(gate_on_ms, rate)), 1.0f}};
        if (gate_off_ms >= 0) gate.push_back({static_cast<int64_t>(frameAt(gate_off_ms, rate)), 0.0f});
        module->setSource(velmora::kPinGate, modhost::makeEdges(0.0f, std::move(gate)));
        module->run(static_cast<int64_t>(frameAt(length_ms, rate)));
        return module->output(velmora::kPinEnvelopeOut);
    }

    std::unique_ptr<modhost::PluginLibrary> library;
};

TEST_P(PresetSound, EachSoundsAsItsNameSaysAtTheHostsRate)
{
    const float rate = GetParam();
    for (const Sound& sound : kSounds) {
        SCOPED_TRACE(std::string(sound.preset) + " at " + std::to_string(static_cast<int>(rate)) + " Hz: " + sound.what);
        const std::vector<float> out = render(presetNamed(sound.preset), rate, sound.gate_on_ms, sound.gate_off_ms,
                                              sound.length_ms);
        ASSERT_EQ(out.size(), frameAt(sound.length_ms, rate));
        for (const Window& w : sound.windows) {
            const size_t from = frameAt(w.from_ms, rate), to = std::min(frameAt(w.to_ms, rate), out.size());
            ASSERT_LT(from, to);
            for (size_t k = from; k < to; ++k) {
                if (out[k] < w.low || out[k] > w.high) {
                    ADD_FAILURE() << "at " << 1000.0 * static_cast<double>(k) / rate << " ms the output is " << out[k]
                                  << ", outside " << w.low << " to " << w.high;
                    break;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PresetSound, ::testing::Values(44100.0f, 48000.0f, 96000.0f));

class PresetFiles : public EditorHost {};

TEST_F(PresetFiles, EachEnvelopeFileLoadsBackThroughTheEditorsLoadIntoItsPreset)
{
    for (const adapter::DawPreset& preset : envelopes()) {
        const std::string file = std::string(EXAMPLES_DIR) + "/" + presets::stemOf(preset.name) + ".tr8";
        SCOPED_TRACE(file);
        start(false);
        dialogs.add({modhost::DialogAnswer::Kind::Open, file});
        set("Load", "1");
        set("Load", "0");
        ASSERT_EQ(dialogs.answersLeft(), 0u) << "the editor asked for no file";
        const Nodes nodes = nodesOf(preset);
        const int end = numberOf(preset, velmora::kPinEndSeg);
        EXPECT_EQ(text("nodes"), velmora::writeNodeText(nodes));
        EXPECT_EQ(text("EnvParams"), velmora::writeParamsText(nodes, end, 44100.0f));
        EXPECT_EQ(integer("Sustain Seg"), numberOf(preset, velmora::kPinSustainSeg));
        EXPECT_EQ(integer("End Seg"), end);
        EXPECT_EQ(integer("Invert"), numberOf(preset, velmora::kPinInvert));
        EXPECT_TRUE(dialogs.messages().empty());
    }
}
