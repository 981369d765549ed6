// Velmora in a DAW: "EnvParams" always follows "nodes", the end stage and the host's
// rate, so a patch saved at 44.1 kHz and restored at 48 kHz plays the 48 kHz envelope.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dpf_instance.h"
#include "formats/adapter/module_host.h"
#include "framework/plugin_exports.h"
#include "velmora/description.h"
#include "velmora/dsp/params_text.h"
#include "velmora/editor/envelope_record.h"
#include "velmora/editor/node_text.h"
#include "velmora/envelope_module.h"
#include "velmora/pins.h"

namespace glue_test {
namespace {

constexpr uint32_t kBlock = 256;
constexpr int kBlocks = 16;
constexpr uint32_t kGateFrames = 2500;
constexpr uint32_t kEndSegParameter = 1;
// A 50 ms attack to the top, a fall to 6, a hold, a release: every stage has a rate.
constexpr char kNodes[] = "(0.00000,0.00000)(0.50000,10.00000)(1.50000,6.00000)(2.50000,6.00000)(3.00000,0.00000)"
                          "(4.00000,0.00000)(5.00000,0.00000)(6.00000,0.00000)(7.00000,0.00000)";

std::string paramsAt(const char* nodes_text, int end_stage, float sample_rate)
{
    auto nodes = velmora::EnvelopeRecord::initial().node;
    EXPECT_TRUE(velmora::readNodeText(nodes_text, nodes));
    return velmora::writeParamsText(nodes, end_stage, sample_rate);
}

std::vector<float> gate()
{
    std::vector<float> samples(kBlock * kBlocks, 0.0f);
    for (uint32_t k = 0; k < kGateFrames; ++k) samples[k] = 1.0f;
    return samples;
}

std::vector<float> renderPlugin(DpfInstance& plugin)
{
    const std::vector<float> input = gate();
    std::vector<float> output(input.size());
    plugin.activate();
    for (int b = 0; b < kBlocks; ++b) plugin.run({input.data() + b * kBlock}, {output.data() + b * kBlock}, kBlock);
    plugin.deactivate();
    return output;
}

int32_t SE_CALL describe(int32_t index, ModuleProperties* properties)
{
    return se::describeModule(velmora::kDescription, index, properties);
}

void* SE_CALL makeAudio(int32_t, int32_t, HostCallback callback, void* host_handle)
{
    return se::makeAudioModuleOf<velmora::Module>(callback, host_handle);
}

// The module driven directly with a given parameter text and the DAW's defaults.
std::vector<float> renderReference(const std::string& params, float sample_rate)
{
    adapter::ModuleHost host({describe, makeAudio, nullptr});
    EXPECT_TRUE(host.valid());
    host.setValue(velmora::kPinSustainSeg, 8);
    host.setValue(velmora::kPinEndSeg, 7);
    host.setText(velmora::kPinEnvParams, params);
    EXPECT_TRUE(host.activate(sample_rate, kBlock));
    const std::vector<float> input = gate();
    std::vector<float> output(input.size());
    for (int b = 0; b < kBlocks; ++b) {
        const float* in[] = {input.data() + b * kBlock};
        float* out[] = {output.data() + b * kBlock};
        host.process(in, out, kBlock);
    }
    return output;
}

TEST(VelmoraRate, APatchSavedAt44kPlaysThe48kEnvelope)
{
    const std::string saved = paramsAt(kNodes, 7, 44100.0f);
    const std::string at48 = paramsAt(kNodes, 7, 48000.0f);
    ASSERT_NE(saved, at48);
    const std::vector<float> want = renderReference(at48, 48000.0f);
    // Without the regeneration the old text plays: the test would see it.
    ASSERT_NE(renderReference(saved, 48000.0f), want);

    // A host restores the states in its own order.
    for (const bool nodes_first : {false, true}) {
        SCOPED_TRACE(nodes_first ? "nodes first" : "EnvParams first");
        const auto plugin = makeVelmora(48000, kBlock);
        if (nodes_first) plugin->setState("nodes", kNodes);
        plugin->setState("envparams", saved.c_str());
        if (!nodes_first) plugin->setState("nodes", kNodes);
        EXPECT_EQ(plugin->state("envparams"), at48);
        EXPECT_EQ(renderPlugin(*plugin), want);
    }
}

TEST(VelmoraRate, ARateChangeRewritesTheParameters)
{
    const auto plugin = makeVelmora(44100, kBlock);
    plugin->setState("nodes", kNodes);
    EXPECT_EQ(plugin->state("envparams"), paramsAt(kNodes, 7, 44100.0f));
    plugin->setSampleRate(48000);
    EXPECT_EQ(plugin->state("envparams"), paramsAt(kNodes, 7, 48000.0f));
    EXPECT_EQ(renderPlugin(*plugin), renderReference(paramsAt(kNodes, 7, 48000.0f), 48000.0f));
}

TEST(VelmoraRate, AnEndStageChangedWhileRunningTakesItsText)
{
    const auto plugin = makeVelmora(48000, kBlock);
    plugin->setState("nodes", kNodes);
    plugin->activate();
    std::vector<float> input(kBlock, 0.0f), output(kBlock);
    plugin->setParameter(kEndSegParameter, 3);
    plugin->run({input.data()}, {output.data()}, kBlock);
    EXPECT_EQ(plugin->state("envparams"), paramsAt(kNodes, 3, 48000.0f));
    plugin->deactivate();
}

TEST(VelmoraRate, ANodeTextCutShortKeepsTheLastEnvelope)
{
    const auto plugin = makeVelmora(48000, kBlock);
    plugin->setState("nodes", kNodes);
    plugin->setState("nodes", "(0.5,3.0)(1.0,");
    EXPECT_EQ(plugin->state("nodes"), "(0.5,3.0)(1.0,");
    EXPECT_EQ(plugin->state("envparams"), paramsAt(kNodes, 7, 48000.0f));
}

// A new instance plays the editor's seed envelope (an empty node text stands for it).
TEST(VelmoraRate, ANewInstanceHasTheSeedEnvelopesParameters)
{
    const auto plugin = makeVelmora(48000, kBlock);
    EXPECT_EQ(plugin->state("envparams"),
              paramsAt(std::string(velmora::kDefaultNodeText).c_str(), 7, 48000.0f));
}

}  // namespace
}  // namespace glue_test
