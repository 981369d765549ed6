// Fast Modulation's fast layer against the module's own rule, one sample at a time:
// two modules see the same pin events and the same buffers; one runs the installed
// operation through its record, the other the rule. Random calls and splits, parameters
// that hold, step, ramp, move every 2 or 4 samples, repeat and go NaN or infinite,
// filter types and input modes switched between calls, for every lane width the
// processor can run. Every output sample, the coefficients, the filter state and the
// design count must agree bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "harness.h"
#include "support/bits.h"
#include "support/random.h"

namespace {

using biquad_test::Harness;
using test_support::bits;
using test_support::Random;

// A status event of the older framework, for the module that is driven without its
// block splitting.
void handle(biquad::Module& module, int32_t pin, int32_t status, int32_t value)
{
    LegacySeEvent event{};
    event.type = SeEventPinStatus;
    event.value = status;
    event.second_value = value;
    event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(pin));
    module.handleEvent(&event);
}

// Sample j of a parameter that follows `pattern`; odd values come in now and then
// unless the call is clean. `step_at` is where pattern 6 takes its one step.
float parameter(Random& r, float previous, int32_t j, int pattern, bool clean, int32_t step_at)
{
    static const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, -0.5f, 1e-40f, 3.0f, 100.0f};
    if (!clean && r.chance(60)) return odd[r.below(sizeof odd / sizeof odd[0])];
    switch (pattern) {
    case 0: return previous;                                            // holds
    case 1: return r.chance(40) ? static_cast<float>(r.below(1000)) * 0.001f : previous;  // steps
    case 2: return previous + 1e-4f;                                     // ramps every sample
    case 3: return j % 2 ? previous : static_cast<float>(r.below(1000)) * 0.001f;  // repeats in pairs
    case 4: return j % 4 ? previous : previous + 2e-4f;                  // moves every 4 samples
    case 5: return r.chance(3) ? previous + 3e-4f : previous;            // moves now and then, in runs
    default: return j == step_at ? previous + 5e-4f : previous;          // holds, then one step
    }
}

// The lane widths this processor runs: 4 everywhere, 8 and 16 natively with AVX2.
std::vector<int32_t> laneWidths()
{
    std::vector<int32_t> widths;
    for (int32_t w : {4, 8, 16})
        if (w <= biquad::Module::widestDesignLanes()) widths.push_back(w);
    return widths;
}

void expectFastLayerMatchesRule(int32_t lanes, uint64_t seeds)
{
    for (uint64_t seed = 0; seed < seeds; ++seed) {
        Random r{seed + 1 + 1000 * static_cast<uint64_t>(lanes)};
        const int32_t block = 1 + r.below(r.chance(3) ? 4096 : 130);
        const float rate = r.chance(2) ? 44100.0f : 8000.0f + static_cast<float>(r.below(90000));
        Harness fast(rate, block), rule(rate, block);
        ASSERT_TRUE(fast.module->setDesignLanes(lanes));
        ASSERT_EQ(fast.module->designLanes(), lanes);
        auto both = [&](int32_t pin, int32_t status, int32_t value) {
            fast.status(pin, status, value);
            rule.host.makeCurrent();
            handle(*rule.module, pin, status, value);
        };
        both(biquad::kPinQuality, PinChangedOnce, biquad::kFastModulation);
        both(biquad::kPinInput, PinStreaming, 0);
        both(biquad::kPinCenterFreq, PinStreaming, 0);
        float params[3] = {0.1f, 0.1f, 0.0f};
        for (int call = 0; call < 40; ++call) {
            // Every designing type, and one past the last, which designs nothing; Custom itself
            // installs other operations.
            if (r.chance(4)) {
                const int type = r.below(biquad::kFilterTypeCount);
                both(biquad::kPinFilterType, PinChangedOnce, type == biquad::Custom ? biquad::kFilterTypeCount : type);
            }
            if (r.chance(6)) both(biquad::kPinInputMode, PinChangedOnce, r.below(2));
            const int32_t frames = 1 + r.below(block);
            // Often one parameter alone moves after the others held: each must be seen.
            int patterns[3] = {r.below(7), r.below(7), r.below(7)};
            if (r.chance(3)) patterns[0] = patterns[1] = patterns[2] = 0, patterns[r.below(3)] = 6;
            const bool clean = r.chance(3);
            const int32_t step_at = r.below(frames);
            for (int32_t j = 0; j < frames; ++j) {
                const float x = static_cast<float>(r.below(2001)) / 1000.0f - 1.0f;
                fast.pin(biquad::kPinInput)[j] = rule.pin(biquad::kPinInput)[j] = x;
                for (int p = 0; p < 3; ++p) {
                    params[p] = parameter(r, params[p], j, patterns[p], clean, step_at);
                    fast.pin(biquad::kPinCenterFreq + p)[j] = rule.pin(biquad::kPinCenterFreq + p)[j] = params[p];
                }
            }
            // Both split at a random point: the fast one by an event the framework splits
            // the block at (a status that changes nothing the filter designs from), the rule
            // by two calls with that event between them.
            const int32_t split = r.below(frames + 1);
            const bool event = split > 0 && split < frames && r.chance(2);
            if (event) fast.status(biquad::kPinInput, PinStreaming, 0, fast.module->SampleClock() + split);
            fast.process(frames);
            rule.host.makeCurrent();
            const bool volts = rule.module->inputMode() == biquad::kVolts;
            if (split > 0) rule.module->fastModulationRule(0, split, volts);
            if (event) handle(*rule.module, biquad::kPinInput, PinStreaming, 0);
            if (frames > split) rule.module->fastModulationRule(split, frames - split, volts);

            const auto a = fast.output(frames), b = rule.output(frames);
            for (int32_t j = 0; j < frames; ++j)
                ASSERT_EQ(bits(a[static_cast<size_t>(j)]), bits(b[static_cast<size_t>(j)]))
                    << "lanes " << lanes << " seed " << seed << " call " << call << " sample " << j;
            const biquad::Coefficients& cf = fast.module->coefficients();
            const biquad::Coefficients& cr = rule.module->coefficients();
            ASSERT_EQ(bits(cf.a0), bits(cr.a0)) << "seed " << seed << " call " << call;
            ASSERT_EQ(bits(cf.b1), bits(cr.b1)) << "seed " << seed << " call " << call;
            ASSERT_EQ(bits(cf.b2), bits(cr.b2)) << "seed " << seed << " call " << call;
            ASSERT_EQ(bits(fast.module->state().y1), bits(rule.module->state().y1)) << "seed " << seed;
            ASSERT_EQ(fast.module->redesignCount(), rule.module->redesignCount()) << "seed " << seed << " call " << call;
            ASSERT_EQ(bits(fast.module->lastFrequency()), bits(rule.module->lastFrequency())) << "seed " << seed;
            ASSERT_EQ(bits(fast.module->lastBandwidth()), bits(rule.module->lastBandwidth())) << "seed " << seed;
            ASSERT_EQ(bits(fast.module->lastGain()), bits(rule.module->lastGain())) << "seed " << seed;
            ASSERT_EQ(fast.module->lastFilterType(), rule.module->lastFilterType()) << "seed " << seed;
        }
    }
}

}  // namespace

TEST(FastModulation, TheFastLayerGivesTheSamplesOfTheRuleAtEveryLaneWidth)
{
    for (int32_t lanes : laneWidths()) {
        SCOPED_TRACE(lanes);
        expectFastLayerMatchesRule(lanes, 300);
    }
}

// The lanes follow the processor: natively on x86-64 with AVX2 up to sixteen, where an
// instance starts; everything else four. A width it cannot run is refused.
TEST(FastModulation, TheLaneWidthFollowsTheProcessor)
{
#if defined(__x86_64__) && !defined(_WIN32)
    const bool avx2 = __builtin_cpu_supports("avx2");
#else
    const bool avx2 = false;
#endif
    const int32_t widest = avx2 ? 16 : 4;
    EXPECT_EQ(biquad::Module::widestDesignLanes(), widest);
    Harness h;
    EXPECT_EQ(h.module->designLanes(), widest);
    for (int32_t w : {0, 1, 2, 3, 5, 12, 32, -4}) EXPECT_FALSE(h.module->setDesignLanes(w)) << w;
    EXPECT_EQ(h.module->designLanes(), widest);
    EXPECT_EQ(h.module->setDesignLanes(16), avx2);
    EXPECT_EQ(h.module->setDesignLanes(8), avx2);
    EXPECT_TRUE(h.module->setDesignLanes(4));
    EXPECT_EQ(h.module->designLanes(), 4);
}
