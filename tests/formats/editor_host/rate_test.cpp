// The editor works at the DAW's sample rate: told it as the audio module's "open"
// message tells it, before it starts, and again when the rate changes.
#include <cmath>
#include <limits>

#include "ui_fixture.h"
#include "velmora/dsp/params_text.h"
#include "velmora/editor/envelope_record.h"
#include "velmora/editor/node_text.h"

namespace daw_ui_test {
namespace {

std::string paramsAt(std::string_view node_text, int end_stage, float rate)
{
    auto nodes = velmora::EnvelopeRecord::initial().node;
    EXPECT_TRUE(velmora::readNodeText(node_text, nodes));
    return velmora::writeParamsText(nodes, end_stage, rate);
}

constexpr char kNodes[] = "(0.0,0.0)(0.5,10.0)(2.0,6.0)(4.0,6.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)(9.0,0.0)(10.0,0.0)";

TEST_F(EditorUi, NewEditorsParameterTextIsThatOfTheHostRate)
{
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        start(rate);
        EXPECT_EQ(text(velmora::kPinEnvParams), paramsAt(velmora::kDefaultNodeText, 7, rate));
        apply({"nodes", kNodes});
        EXPECT_EQ(daw.statesOf(keyOf(velmora::kPinEnvParams)).back(), paramsAt(kNodes, 7, rate));
        daw.clear();
    }
    // The rates give different texts, so the test tells them apart.
    EXPECT_NE(paramsAt(kNodes, 7, 44100.0f), paramsAt(kNodes, 7, 48000.0f));
}

TEST_F(EditorUi, RateChangeTellsTheDawTheParameterTextAtTheNewRate)
{
    start(44100.0f);
    apply({"nodes", kNodes});
    apply({"End Seg", "4"});
    daw.clear();
    host->setSampleRate(48000.0f);
    EXPECT_EQ(daw.statesOf(keyOf(velmora::kPinEnvParams)), std::vector<std::string>{paramsAt(kNodes, 4, 48000.0f)});
    EXPECT_TRUE(daw.statesOf(keyOf(velmora::kPinNodes)).empty());
    EXPECT_TRUE(daw.parameters.empty());
}

TEST_F(EditorUi, RatesThatAreNoRateAreIgnored)
{
    start(48000.0f);
    apply({"nodes", kNodes});
    for (const float rate : {0.0f, -44100.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        daw.clear();
        host->setSampleRate(rate);
        EXPECT_TRUE(daw.states.empty()) << rate;
        EXPECT_EQ(text(velmora::kPinEnvParams), paramsAt(kNodes, 7, 48000.0f));
    }
}

}  // namespace
}  // namespace daw_ui_test
