/*
 * Checks the text form of an envelope's stages in both directions: single numbers, the reader that
 * fills a StageTables from text, and the writer that turns nodes into text. The text is a run of
 * comma-terminated pairs, one per stage: a level, then either a rate per sample or, on a flat
 * stage, a hold count in samples. Reader tests start from tables with known contents, so an entry
 * the text must not touch shows up as changed. The later tests feed the writer's text back to the
 * reader, which has to recover the levels and rates the writer reports.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "velmora/dsp/params_text.h"

using namespace velmora;

TEST(ParamFloatFormat, MatchesTheWrittenExamples)
{
    struct Case {
        double value;
        const char* text;
    };
    // Seven significant digits with trailing zeros dropped but the point kept. Zero and magnitudes
    // from 0.1 up to, but not including, 1e7 are written plainly; others take an exponent of three
    // digits.
    const Case cases[] = {
        {0.0, "0."},
        {1.0, "1."},
        {0.75, "0.75"},
        {0.05, "5.e-002"},
        {0.0002267574, "2.267574e-004"},
        {-0.0002267574, "-2.267574e-004"},
        {0.1, "0.1"},
        {9999999.0, "9999999."},
        {10000000.0, "1.e+007"},
        {4410.0, "4410."},
        {-0.5, "-0.5"},
        {123.4567891, "123.4568"},
        {0.099999996, "0.1"},       // rounds up into plain notation
        {1e-30, "1.e-030"},
        {3.4028234663852886e38, "3.402823e+038"},
        {-0.0, "-0."},
    };
    for (const Case& c : cases) EXPECT_EQ(formatParamFloat(c.value), c.text) << c.value;
}

TEST(ParamFloatFormat, SingleFloatValuesReadBackToTheSameFloat)
{
    // Seven significant digits are not always enough for a float, but the writer and the
    // reader must agree on what the seven digits mean.
    for (float v : {0.5f, 1.0f / 3.0f, 2.267574e-4f, 1e-7f, 12345.67f}) {
        const std::string text = formatParamFloat(v);
        const float back = static_cast<float>(parseLeadingDouble(text));
        // Rounding to seven digits moves a value by at most 5e-7 of itself, so 1e-6 also leaves
        // room for the rounding back to float.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-6f) << text;
    }
}


class ParamsTextReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nonzero fills, so that a stage wrongly cleared is told apart from one left alone.
        tables.stage_level.fill(0.25f);
        tables.stage_rate.fill(0.125f);
        tables.hold_count.fill(7);
    }
    StageTables tables;
};

TEST_F(ParamsTextReading, EmptyOrCommaFreeTextChangesNothing)
{
    // A value counts only once a comma ends it, so a lone "0.5" sets no level.
    for (const char* text : {"", "0.5", "garbage without commas"}) {
        readParamsText(text, tables);
        for (int s = 0; s < kStages; ++s) {
            EXPECT_EQ(tables.stage_level[s], 0.25f);
            EXPECT_EQ(tables.stage_rate[s], 0.125f);
            EXPECT_EQ(tables.hold_count[s], 7);
        }
    }
}

TEST_F(ParamsTextReading, EqualLevelsMakeAHoldCount)
{
    // Stage 1 repeats the level 0.5, so its 200 is a count and its rate becomes 0 instead of
    // keeping 0.125.
    readParamsText("0.5,0.001,0.5,200,", tables);
    EXPECT_EQ(tables.stage_level[0], 0.5f);
    EXPECT_EQ(tables.stage_rate[0], 0.001f);
    EXPECT_EQ(tables.stage_level[1], 0.5f);
    EXPECT_EQ(tables.stage_rate[1], 0.0f);
    EXPECT_EQ(tables.hold_count[1], 200);
    for (int s = 2; s < kStages; ++s) {
        EXPECT_EQ(tables.stage_level[s], 0.25f);
        EXPECT_EQ(tables.stage_rate[s], 0.125f);
        EXPECT_EQ(tables.hold_count[s], 7);
    }
}

TEST_F(ParamsTextReading, MissingFinalCommaKeepsTheLastSecondValue)
{
    // The comma after 0.75 stores that level, while the unterminated 0.01 is dropped and the old
    // rate stays.
    readParamsText("0.5,0.001,0.75,0.01", tables);
    EXPECT_EQ(tables.stage_level[1], 0.75f);
    EXPECT_EQ(tables.stage_rate[1], 0.125f);
}

TEST_F(ParamsTextReading, ExponentCountReadsItsIntegerDigits)
{
    // A count is read up to the first non-digit, so 2.5e-004 gives 2, not the 0 its value would
    // truncate to.
    readParamsText("0.5,0.001,0.5,2.5e-004,", tables);
    EXPECT_EQ(tables.stage_rate[1], 0.0f);
    EXPECT_EQ(tables.hold_count[1], 2);
}

TEST_F(ParamsTextReading, FirstStageSecondValueIsAlwaysARate)
{
    // Stage 0 has no stage before it to equal, so even a count-like 4410 is a rate.
    readParamsText("0.25,4410,", tables);
    EXPECT_EQ(tables.stage_rate[0], 4410.0f);
    EXPECT_EQ(tables.hold_count[0], 7);
}

TEST_F(ParamsTextReading, OversizedCountsSaturate)
{
    readParamsText("0.5,0.1,0.5,123456789012345,", tables);
    EXPECT_EQ(tables.hold_count[1], std::numeric_limits<int32_t>::max());
}

std::array<EnvelopeNode, kNodes> defaultNodes()
{
    std::array<EnvelopeNode, kNodes> nodes{};
    // y runs downwards: 100 is level 0 and 0 is level 1. One unit of x is 10 ms, so 10 units at
    // 44100 Hz are 4410 samples.
    for (int k = 0; k < kNodes; ++k) nodes[k] = {10.0f * k, 100.0f};
    return nodes;
}

TEST(ParamsTextWriting, DefaultNodesGiveFlatStagesOfTenUnits)
{
    std::array<float, kStages> levels{}, rates{};
    const std::string text = writeParamsText(defaultNodes(), 7, 44100.0f, &levels, &rates);
    std::string expected;
    for (int s = 0; s < kStages; ++s) expected += "0.,4410,";
    EXPECT_EQ(text, expected);
    for (int s = 0; s < kStages; ++s) {
        EXPECT_EQ(levels[s], 0.0f);
        EXPECT_EQ(rates[s], 0.0f);
    }
}

TEST(ParamsTextWriting, StagesAfterTheEndAreZero)
{
    auto nodes = defaultNodes();
    nodes[1] = {10.0f, 0.0f};  // rise to the top over 100 ms
    const std::string text = writeParamsText(nodes, 0, 44100.0f);
    // rate = (100 / 10) / 44100 = 2.267574e-4 per sample
    EXPECT_EQ(text, "1.,2.267574e-004,0.,0,0.,0,0.,0,0.,0,0.,0,0.,0,0.,0,");
}

TEST(ParamsTextWriting, FallingStageHasANegativeRate)
{
    auto nodes = defaultNodes();
    nodes[1] = {10.0f, 0.0f};
    nodes[2] = {30.0f, 50.0f};
    std::array<float, kStages> levels{}, rates{};
    // Stage 1 falls by 50 over 20 units: -2.5 / 48000 = -5.208333e-005. The percent of y and the
    // hundredths of a second of x cancel out.
    const std::string text = writeParamsText(nodes, 1, 48000.0f, &levels, &rates);
    EXPECT_EQ(levels[1], 0.5f);
    EXPECT_EQ(rates[1], static_cast<float>((-50.0 / 20.0) / 48000.0));
    EXPECT_EQ(text.substr(0, text.find(",0.,0,")), "1.,2.083333e-004,0.5,-5.208333e-005");
}

TEST(ParamsTextWriting, WriterAndReaderAgreeOnEveryStage)
{
    auto nodes = defaultNodes();
    // Stages 2 and 4 are flat (30 to 30, 80 to 80) and take the hold branch below; 12.5 units give
    // 5512.5 samples, cut to 5512.
    const float ys[kNodes] = {100, 0, 30, 30, 80, 80, 10, 60, 100};
    for (int k = 0; k < kNodes; ++k) nodes[k] = {12.5f * k, ys[k]};
    std::array<float, kStages> levels{}, rates{};
    const std::string text = writeParamsText(nodes, 7, 44100.0f, &levels, &rates);
    StageTables tables{};
    readParamsText(text, tables);
    for (int s = 0; s < kStages; ++s) {
        EXPECT_EQ(tables.stage_level[s], levels[s]) << s;
        if (s > 0 && levels[s] == levels[s - 1]) {
            EXPECT_EQ(tables.stage_rate[s], 0.0f);
            EXPECT_EQ(tables.hold_count[s], static_cast<int32_t>(12.5 * 44100 * 0.01));
        } else {
            EXPECT_NEAR(tables.stage_rate[s], rates[s], std::fabs(rates[s]) * 1e-6f) << s;
        }
    }
}

TEST(ParamsTextWriting, HugeTimesStayInsideThirtyTwoBits)
{
    auto nodes = defaultNodes();
    // The last stage stays flat, so its length is written as a count, which must clamp to the
    // int32_t maximum.
    nodes[8].x = 3.0e38f;
    const std::string text = writeParamsText(nodes, 7, 44100.0f);
    EXPECT_NE(text.find(",2147483647,"), std::string::npos) << text;
}

TEST(ParamValueReading, ValuesBeyondTheFloatRangeRoundAsTheConversionDoes)
{
    EXPECT_EQ(narrowToFloat(1e300), HUGE_VALF);
    EXPECT_EQ(narrowToFloat(-1e300), -HUGE_VALF);
    EXPECT_EQ(narrowToFloat(3.4028235e38), std::numeric_limits<float>::max());  // just above the largest float
    EXPECT_EQ(narrowToFloat(0.1), 0.1f);
    EXPECT_TRUE(std::isnan(narrowToFloat(std::nan(""))));

    StageTables tables{};
    readParamsText("1e300,-1e300,", tables);
    EXPECT_EQ(tables.stage_level[0], HUGE_VALF);
    EXPECT_EQ(tables.stage_rate[0], -HUGE_VALF);
}

TEST(ParamsTextWriting, RatesBeyondTheFloatRangeAreWrittenAsTheLargestFloat)
{
    // Finite nodes never make a token the reader's grammar lacks: a rise or fall over
    // almost no time is the steepest finite rate, and reads back as that rate.
    for (const float dy : {100.0f, -100.0f}) {
        auto nodes = defaultNodes();
        // 100 / 1.4e-44 is far beyond FLT_MAX. A dy of -100 puts the node at y 200, which is level
        // -1.
        nodes[1] = {1.4e-44f, 100.0f - dy};
        std::array<float, kStages> rates{};
        const std::string text = writeParamsText(nodes, 0, 44100.0f, nullptr, &rates);
        EXPECT_EQ(rates[0], dy > 0 ? FLT_MAX : -FLT_MAX);
        // The nested find reaches the second comma, keeping just the first stage's pair. Seven
        // digits round FLT_MAX down to 3.402823e+038, so it reads back finite.
        EXPECT_EQ(text.substr(0, text.find(',', text.find(',') + 1) + 1),
                  dy > 0 ? "1.,3.402823e+038," : "-1.,-3.402823e+038,");
        StageTables tables{};
        readParamsText(text, tables);
        EXPECT_TRUE(std::isfinite(tables.stage_rate[0]));
    }
}
