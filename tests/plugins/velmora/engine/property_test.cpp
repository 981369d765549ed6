// Randomised envelopes: properties every render must keep, whatever the text, pins,
// gate or block size.
#include <cmath>
#include <string>

#include "engine_fixture.h"
#include "support/random.h"
#include "velmora/dsp/params_text.h"

namespace {

using test_support::Random;

// A text the editor could have written: levels in [0, 1], rates that reach them within
// a few hundred samples, counts for flat stages.
std::string editorLikeText(Random& r)
{
    std::string text;
    float previous = 0.0f;
    for (int s = 0; s < velmora::kStages; ++s) {
        // One stage in four repeats the previous level and so becomes flat. The others draw a
        // multiple of 1/8, which a float holds exactly, so the equality test below is reliable.
        const float level = r.below(4) == 0 ? previous : static_cast<float>(r.below(9)) / 8.0f;
        text += velmora::formatParamFloat(level) + ",";
        if (s > 0 && level == previous)
            text += std::to_string(r.below(300)) + ",";
        else
            text += velmora::formatParamFloat((level - previous) / (1.0 + r.below(400))) + ",";
        // A rate is the level change spread over 1 to 400 samples: from 0.25 to 1 over 10 samples
        // gives 0.075.
        previous = level;
    }
    return text;
}

std::string garbageText(Random& r)
{
    static const char* pieces[] = {",", "0.5", "-", "e", "1e999", "nan", "inf", "  ", "x", "99999999999", ".", "+",
                                   "0x1p3", "-0", "1e-45", ",,", "7"};
    std::string text;
    // Zero pieces is a possible draw, so the empty text is covered too.
    const int n = r.below(40);
    for (int i = 0; i < n; ++i) text += pieces[r.below(sizeof pieces / sizeof pieces[0])];
    return text;
}

std::vector<std::pair<int64_t, float>> randomGate(Random& r, int64_t frames)
{
    std::vector<std::pair<int64_t, float>> gate;
    // The step is at least 1, so edge times strictly increase. Of five equally likely kinds, one
    // gives -1, two give 0 and two give 1, and a level may repeat.
    for (int64_t t = r.below(50); t < frames; t += 1 + r.below(600)) {
        const int kind = r.below(5);
        gate.emplace_back(t, kind == 0 ? -1.0f : (kind < 3 ? 0.0f : 1.0f));
    }
    return gate;
}

}  // namespace

TEST_F(VelmoraHost, EditorLikeTextsNeverLeaveTheUnitRange)
{
    // The fixed seed makes a failing round repeatable.
    Random r{12345};
    for (int round = 0; round < 60; ++round) {
        EnvelopeSetup setup{editorLikeText(r), r.below(2) ? 8 : r.below(7), r.below(8), r.below(2), r.below(2)};
        // Drawn in its own statement, so it comes before the gate's draws whatever order the
        // call's arguments are evaluated in.
        const int32_t block = 1 + r.below(300);
        const auto out = render(setup, randomGate(r, 6000), 6000, block);
        ASSERT_EQ(out.size(), 6000u);
        // A NaN fails both comparisons, so it is caught here as well.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(out[i] >= 0.0f && out[i] <= 1.0f) << setup.params << " block " << block << " sample " << i << " = " << out[i];
    }
}

TEST_F(VelmoraHost, AnyTextAndStagePinsRenderWithoutHarm)
{
    Random r{777};
    for (int round = 0; round < 60; ++round) {
        // The stage pins cover the full 16-bit range, -32768 to 32767, and the last two pins also
        // get 2, one past their two listed choices.
        EnvelopeSetup setup{garbageText(r), r.below(65536) - 32768, r.below(65536) - 32768, r.below(3), r.below(3)};
        const auto out = render(setup, randomGate(r, 3000), 3000, 1 + r.below(200));
        // Random text can ask for any level, so only the completed length is checked, not the
        // sample values.
        ASSERT_EQ(out.size(), 3000u) << setup.params;
    }
}
