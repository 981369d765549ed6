// The envelope engine through its real exports, driven by the substitute host.
#include <cmath>
#include <cstring>

#include "engine_fixture.h"

namespace {

// Stage 0 rises by 0.25 a sample to 1, stage 1 falls by 0.125 to 0.5, stage 2 falls by
// 0.25 to 0. Every value is exact in binary, so outputs can be compared exactly.
const char* const kThreeStages = "1.,0.25,0.5,-0.125,0.,-0.25,";

std::vector<float> slice(const std::vector<float>& v, size_t from, size_t to)
{
    return std::vector<float>(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to));
}

using Samples = std::vector<float>;

}  // namespace

TEST_F(VelmoraHost, RisingStageStartsFromThePresentLevelAndStopsOnItsTarget)
{
    const auto out = render({kThreeStages, 8, 1}, {{10, 1.0f}}, 40);
    EXPECT_EQ(slice(out, 8, 20), (Samples{0, 0, 0, 0.25f, 0.5f, 0.75f, 1, 0.875f, 0.75f, 0.625f, 0, 0}));
}

TEST_F(VelmoraHost, ModModeHoldsTheEndLevelAndStartsFromIt)
{
    const auto out = render({kThreeStages, 8, 1, 0, 1}, {{10, 1.0f}, {30, 0.0f}, {40, 1.0f}}, 60);
    EXPECT_EQ(slice(out, 16, 20), (Samples{0.75f, 0.625f, 0.5f, 0.5f}));
    EXPECT_EQ(out[39], 0.5f);
    // The second start climbs from 0.5, not from 0.
    EXPECT_EQ(slice(out, 40, 44), (Samples{0.5f, 0.75f, 1, 0.875f}));
}

TEST_F(VelmoraHost, InvertAppliesWhileRunningOnly)
{
    const auto out = render({kThreeStages, 8, 1, 1, 0}, {{10, 1.0f}}, 40);
    EXPECT_EQ(slice(out, 9, 20), (Samples{0, 1, 0.75f, 0.5f, 0.25f, 0, 0.125f, 0.25f, 0.375f, 0, 0}));
}

TEST_F(VelmoraHost, SustainStageWaitsUntilRelease)
{
    const auto out = render({kThreeStages, 1, 2}, {{10, 1.0f}, {40, 0.0f}}, 60);
    for (size_t k = 18; k < 40; ++k) EXPECT_EQ(out[k], 0.5f) << k;
    EXPECT_EQ(slice(out, 40, 44), (Samples{0.5f, 0.25f, 0, 0}));
}

TEST_F(VelmoraHost, ReleaseBeforeSustainJumpsToStageAfterSustain)
{
    const auto out = render({kThreeStages, 1, 2}, {{10, 1.0f}, {12, 0.0f}}, 30);
    EXPECT_EQ(slice(out, 10, 16), (Samples{0, 0.25f, 0.5f, 0.25f, 0, 0}));
}

TEST_F(VelmoraHost, WithoutSustainTheEnvelopeRunsThroughAndReleaseJumpsToTheEnd)
{
    // Released during the attack: the end stage (2) takes over from the present level.
    const auto out = render({kThreeStages, 8, 2}, {{10, 1.0f}, {12, 0.0f}}, 30);
    EXPECT_EQ(slice(out, 10, 16), (Samples{0, 0.25f, 0.5f, 0.25f, 0, 0}));
    // Held high, it never waits.
    const auto held = render({kThreeStages, 8, 2}, {{10, 1.0f}}, 40);
    EXPECT_EQ(slice(held, 14, 22), (Samples{1, 0.875f, 0.75f, 0.625f, 0.5f, 0.25f, 0, 0}));
}

TEST_F(VelmoraHost, FlatStageHoldsForItsCountPlusOne)
{
    // Stage 1 is flat at 1 with a count of 3: current on the sample it is entered and
    // three more; stage 2 takes over on the sample after.
    const auto out = render({"1.,0.5,1.,3,0.,-0.5,", 8, 2}, {{4, 1.0f}}, 20);
    EXPECT_EQ(slice(out, 4, 14), (Samples{0, 0.5f, 1, 1, 1, 1, 1, 0.5f, 0, 0}));
}

TEST_F(VelmoraHost, FlatStageEnteredByReleaseDoesNotLoadItsCount)
{
    // Sustain on stage 1 at 0.5; the release enters flat stage 2 (count 100). The counter
    // left from earlier stages is already negative, so stage 2 completes on its first
    // sample and stage 3 falls by 0.125 from the next.
    const auto out = render({"1.,0.5,0.5,-0.25,0.5,100,0.,-0.125,", 1, 3}, {{4, 1.0f}, {12, 0.0f}}, 30);
    EXPECT_EQ(slice(out, 4, 10), (Samples{0, 0.5f, 1, 0.75f, 0.5f, 0.5f}));
    EXPECT_EQ(slice(out, 12, 18), (Samples{0.5f, 0.375f, 0.25f, 0.125f, 0, 0}));
}

TEST_F(VelmoraHost, ReleaseIntoAFlatStageTakesItsLevelAtOnce)
{
    // Sustain on flat stage 1 at 1 (count 100, so its counter is far from running out).
    // Stage 2 is flat at 0.25 ("0." read as a rate): the release at 10 jumps straight to
    // 0.25 and holds there until the counter left from stage 1 runs below 0.
    const auto out = render({"1.,0.5,1.,100,0.25,0.,", 1, 2}, {{4, 1.0f}, {10, 0.0f}}, 120);
    EXPECT_EQ(slice(out, 4, 12), (Samples{0, 0.5f, 1, 1, 1, 1, 0.25f, 0.25f}));
    EXPECT_EQ(slice(out, 105, 109), (Samples{0.25f, 0.25f, 0, 0}));
}

TEST_F(VelmoraHost, SustainOnTheEndStageNeverEnds)
{
    const auto out = render({kThreeStages, 1, 1}, {{10, 1.0f}, {20, 0.0f}}, 64 * 40);
    for (size_t k = 18; k < out.size(); ++k) ASSERT_EQ(out[k], 0.5f) << k;
    EXPECT_FALSE(instance->asleep());
    EXPECT_EQ(instance->stats().frames_asleep, 0);
}

TEST_F(VelmoraHost, NegativeGateIsNoReleaseAndRisingFromItIsAStart)
{
    const auto out = render({kThreeStages, 1, 2, 0, 0}, {{10, 1.0f}, {30, -1.0f}, {40, 1.0f}}, 60);
    // Falling to -1 is not a release: the envelope keeps waiting on its sustain.
    for (size_t k = 30; k < 40; ++k) EXPECT_EQ(out[k], 0.5f) << k;
    // Rising from -1 restarts stage 0 from the present level.
    EXPECT_EQ(slice(out, 40, 43), (Samples{0.5f, 0.75f, 1}));
}

TEST_F(VelmoraHost, StartIsReportedAsStreamingAtItsSample)
{
    render({kThreeStages, 8, 1}, {{100, 1.0f}}, 200, 64);
    bool found = false;
    for (const auto& r : instance->statusReports()) found |= r.slot == 5 && r.status == PinStreaming && r.time == 100;
    EXPECT_TRUE(found);
}

TEST_F(VelmoraHost, SleepsAboutOneBlockAfterTheEndAndWakesOnTheNextStart)
{
    const int32_t block = 64;
    const auto out = render({kThreeStages, 8, 1}, {{10, 1.0f}, {2000, 0.0f}, {3000, 1.0f}}, 4000, block);
    const auto& reports = instance->statusReports();
    // The end comes at sample 18 and the countdown of one block size runs out on sample
    // 81, inside the call that starts at 64: that call reports ChangedOnce at its clock
    // and asks to sleep.
    int64_t first_sleep_report = -1;
    for (const auto& r : reports) {
        if (r.slot == 5 && r.status == PinChangedOnce && r.time > 18) {
            first_sleep_report = r.time;
            break;
        }
    }
    EXPECT_EQ(first_sleep_report, 64);
    EXPECT_GT(instance->stats().frames_asleep, 2000);
    // Asleep the output holds 0; the start at 3000 plays the envelope again.
    EXPECT_EQ(slice(out, 3000, 3006), (Samples{0, 0.25f, 0.5f, 0.75f, 1, 0.875f}));
}

TEST_F(VelmoraHost, GateHeldHighRunsOnceThenSleeps)
{
    const auto out = render({kThreeStages, 8, 1}, {{10, 1.0f}}, 64 * 20);
    EXPECT_GE(instance->stats().sleep_requests, 1);
    EXPECT_TRUE(instance->asleep());
    for (size_t k = 18; k < out.size(); ++k) ASSERT_EQ(out[k], 0.0f) << k;
}

TEST_F(VelmoraHost, OpenSendsTheSampleRateToTheEditor)
{
    auto module = makeInstance(64, 48000.0f);
    ASSERT_TRUE(module);
    ASSERT_EQ(module->editorMessages().size(), 1u);
    const auto& message = module->editorMessages()[0];
    EXPECT_EQ(message.identifier, MessageOpen);
    ASSERT_EQ(message.data.size(), 4u);
    float rate = 0;
    std::memcpy(&rate, message.data.data(), 4);
    EXPECT_EQ(rate, 48000.0f);
}

TEST_F(VelmoraHost, StagePinsOutsideTheTablesAreSafe)
{
    // Any 16-bit value may arrive on the stage pins; the envelope must stay in its tables.
    struct Case {
        int sustain, end;
    };
    const char* eight = "0.5,0.25,1.,0.25,0.5,-0.25,1.,0.25,0.5,-0.25,1.,0.25,0.5,-0.25,0.,-0.25,";
    for (Case c : {Case{8, 7}, Case{7, 7}, Case{-1, 7}, Case{-32768, 7}, Case{32767, 32767}, Case{2, -5}, Case{9, 100}}) {
        const auto out = render({eight, c.sustain, c.end}, {{4, 1.0f}, {60, 0.0f}}, 200);
        ASSERT_EQ(out.size(), 200u);
        for (float v : out) ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << c.sustain << "," << c.end;
    }
    // An end stage above 7 plays all eight stages, as 7 does.
    EXPECT_EQ(render({eight, 8, 100}, {{4, 1.0f}}, 100), render({eight, 8, 7}, {{4, 1.0f}}, 100));
    // A negative sustain stage means none: the envelope does not wait.
    EXPECT_EQ(render({eight, -3, 7}, {{4, 1.0f}}, 100), render({eight, 8, 7}, {{4, 1.0f}}, 100));
}

TEST_F(VelmoraHost, OversizedHoldCountsAreSafe)
{
    const auto out = render({"1.,0.5,1.,99999999999999,", 8, 1}, {{4, 1.0f}}, 50);
    EXPECT_EQ(slice(out, 4, 10), (Samples{0, 0.5f, 1, 1, 1, 1}));
}
