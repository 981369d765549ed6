// The whole road of an edit: a drag in the editor, the parameter text on "EnvParams",
// the engine's reading of it, and the envelope the engine then plays.
#include <algorithm>
#include <cstdio>

#include "editor_fixture.h"

namespace {

constexpr int64_t kGateOn = 100;  // frame of the rising gate

}  // namespace

class EditRoad : public EditorHost {
protected:
    // Plays the patch with the gate high from kGateOn until `gate_off` (or for ever).
    std::vector<float> play(int64_t frames, int64_t gate_off = -1)
    {
        std::vector<std::pair<int64_t, float>> edges{{kGateOn, 1.0f}};
        if (gate_off > 0) edges.push_back({gate_off, 0.0f});
        audio->setSource(audio->findPin("Gate"), modhost::makeEdges(0.0f, edges));
        audio->run(frames);
        return audio->output(audio->findPin("Envelope Out"));
    }
};

TEST_F(EditRoad, DraggingTheFirstNodeUpShapesTheAttackTheEngineplays)
{
    start(false);
    const std::vector<float> untouched = play(10000);
    EXPECT_EQ(*std::max_element(untouched.begin(), untouched.end()), 0.0f);

    start(false);
    // Node 1 from (10 units, bottom) by 10 pixels right and 50 up: 15 units, level 0.5.
    gesture("drag node 1 by 10,-50");
    ASSERT_EQ(text("EnvParams").rfind("0.5,7.558579e-005,0.,-2.267574e-004,", 0), 0u) << text("EnvParams");

    const std::vector<float> out = play(20000);
    // 150 ms of attack at 44100 Hz: 6615 samples up to 0.5, then 50 ms down to 0.
    const auto peak = std::max_element(out.begin(), out.end());
    EXPECT_NEAR(*peak, 0.5f, 1e-3);
    EXPECT_NEAR(static_cast<double>(peak - out.begin()), kGateOn + 6615.0, 3.0);
    EXPECT_NEAR(out[kGateOn + 6615 / 2], 0.25f, 1e-3);
    EXPECT_NEAR(out[kGateOn + 6615 + 2205 / 2], 0.25f, 2e-3);
    EXPECT_NEAR(out[kGateOn + 6615 + 2205 + 500], 0.0f, 1e-3);
}

TEST_F(EditRoad, SustainChosenOnThePanelHoldsTheDraggedLevelWhileTheGateIsHigh)
{
    start(false);
    gesture("drag node 1 by 10,-50");
    gesture("set Sustain Seg=0");
    const int64_t gate_off = 22050;
    const std::vector<float> out = play(30000, gate_off);
    EXPECT_NEAR(out[15000], 0.5f, 1e-3);           // held, long after the stage ended
    EXPECT_NEAR(out[gate_off + 2205 / 2], 0.25f, 2e-3);  // released into stage 2
    EXPECT_NEAR(out[gate_off + 2205 + 500], 0.0f, 1e-3);
}

TEST_F(EditRoad, FewerStagesDraggedOnTheDigitEndTheEnvelopeEarlier)
{
    start(false);
    gesture("drag node 1 by 10,-50");
    gesture("drag node 2 by 0,-100");  // node 2 to the top: stage 2 rises to 1.0
    // Stage digit down six steps: two stages.
    gesture("press 60,90");
    gesture("move 60,114");
    gesture("release 60,114");
    ASSERT_EQ(integer("End Seg"), 1);
    const std::vector<float> out = play(20000);
    EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 1.0f, 1e-3);
    // After the end stage the envelope does not go on into stage 3's fall.
    EXPECT_NEAR(out[kGateOn + 8820 + 4410], out[kGateOn + 8820 + 200], 1e-6);
}

TEST_F(EditRoad, APatchReopenedFromThePinsAnEditLeftPlaysTheSameSamples)
{
    // 60 pixels wide: a pixel is 1.6666666 time units, more digits than the node text's
    // five decimals keep.
    start(false, {}, 44100.0f, 60, 100);
    gesture("drag node 1 by 7,-33");
    gesture("drag node 2 by 11,-71");
    gesture("drag node 3 by 5,40");
    Pins kept;
    for (const modhost::PinInfo& info : audio->pins()) {
        if (info.data_type == PinAudio) continue;
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(pin(info.name).real));
        kept.emplace_back(info.name, info.data_type == PinText    ? pin(info.name).text
                                     : info.data_type == PinFloat ? std::string(number)
                                                                  : std::to_string(pin(info.name).integer));
    }
    const std::string params = text("EnvParams");
    const std::vector<float> edited = play(20000);

    start(true, kept, 44100.0f, 60, 100);
    EXPECT_EQ(text("EnvParams"), params);
    EXPECT_EQ(play(20000), edited);
}
