// The generator with no host: what each sample answers (a start, the idle routine due),
// and its fast layer held to the rule of one sample on random envelopes, settings, gates
// and splits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "envelope_generator.h"
#include "support/random.h"

namespace {

using namespace velmora;
using test_support::Random;

// One character a sample: '0' 0, '1' 1, '-' -1, 'n' NaN.
std::vector<float> gateOf(std::string_view chars)
{
    std::vector<float> gate;
    for (char c : chars) gate.push_back(c == '1' ? 1.0f : c == '-' ? -1.0f : c == 'n' ? NAN : 0.0f);
    return gate;
}

// One character a sample: '.' nothing, 'S' started, 'I' idle due, 'B' both.
std::string answersOf(EnvelopeGenerator& g, const std::vector<float>& gate, int32_t block_size)
{
    std::string answers;
    for (float sample : gate) {
        const SampleAnswer a = g.step(sample, block_size);
        answers += a.started ? (a.idle_due ? 'B' : 'S') : (a.idle_due ? 'I' : '.');
    }
    return answers;
}

TEST(EnvelopeGenerator, AnswersStartsAndTheIdleRoutineOnTheirSamples)
{
    struct Case {
        const char* what;
        const char* params;  // "" leaves every stage flat at 0
        int16_t sustain, end;
        int32_t block_size;
        const char* gate;
        const char* answers;
    };
    const Case cases[] = {
        {"a fresh generator is idle from its first sample", "", 2, 3, 64, "0000", "IIII"},
        {"a rising gate starts on its sample, a flat sustain stage then holds", "", 2, 3, 64, "0011111", "IIS...."},
        // Four samples up to level 1, stopping on the fifth; idle on the third still
        // sample, the stop counted.
        {"a stopped envelope is idle a block later", "1.,0.25,", kNoSustain, 0, 3, "1111111111", "S.....IIII"},
        {"a block size of 0 makes the stop sample idle", "1.,0.25,", kNoSustain, 0, 0, "111111", "S...II"},
        {"a flat first stage with no hold starts and stops in one sample", "0.5,0,", kNoSustain, 0, 1, "111", "BII"},
        {"a release answers nothing; a new rise restarts", "1.,0.001,", kNoSustain, 0, 64, "11011", "S..S."},
        {"a fall below zero is no release, the rise from it a start", "1.,0.001,", kNoSustain, 0, 64, "1-1", "S.S"},
        {"a gate after NaN starts", "1.,0.001,", kNoSustain, 0, 64, "n1", "IS"},
        {"a sustain stage that has reached its level never stops", "1.,0.5,", 0, 0, 1, "1111111", "S......"},
    };
    for (const Case& c : cases) {
        EnvelopeGenerator g{};
        readParamsText(c.params, g.tables);
        g.sustain_stage = c.sustain;
        g.end_stage = c.end;
        EXPECT_EQ(answersOf(g, gateOf(c.gate), c.block_size), c.answers) << c.what;
    }
}

TEST(EnvelopeGenerator, TheStartSampleShowsTheLevelBeforeTheStart)
{
    EnvelopeGenerator g{};
    readParamsText("1.,0.25,0.5,-0.25,", g.tables);
    g.sustain_stage = kNoSustain;
    g.end_stage = 1;
    g.amp_mod = 1;
    std::vector<float> out;
    for (float sample : gateOf("11111111")) out.push_back(g.step(sample, 64).out);
    // Up by 0.25 to 1, down to 0.5 on the next stage, then held in Mod mode.
    EXPECT_EQ(out, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.5f}));
}

// Random material for the fast layer: stage tables, settings and gates.
std::string randomText(Random& r)
{
    static const char* const odd[] = {"nan", "inf", "-inf", "1e38", "-0", "1e-45", "3e9", "-2147483649"};
    std::string text;
    float previous = 0.0f;
    for (int s = 0; s < kStages; ++s) {
        const float level = r.chance(4) ? previous : static_cast<float>(r.below(9)) / 8.0f;
        text += r.chance(30) ? odd[r.below(8)] : std::to_string(level);
        text += ',';
        if (r.chance(30))
            text += odd[r.below(8)];
        else if (s > 0 && level == previous)
            text += std::to_string(r.below(40) - 2);
        else
            text += std::to_string(static_cast<float>(r.below(17) - 8) / 64.0f);
        text += ',';
        previous = level;
    }
    return text;
}

float gateValue(Random& r)
{
    static const float values[] = {0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 0.5f, -0.0f, 1e-40f, NAN, INFINITY, -INFINITY};
    return values[r.below(sizeof values / sizeof values[0])];
}

int16_t stageValue(Random& r) { return static_cast<int16_t>(r.chance(8) ? r.next() : r.below(10) - 1); }

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a process call tells the host: starts by sample, and the idle routine due, which
// the module asks for once however many samples answer it in a row.
void note(std::string& log, bool started, bool idle_due, int32_t k)
{
    if (started) log += "S" + std::to_string(k) + " ";
    if (idle_due && (log.size() < 2 || log.compare(log.size() - 2, 2, "I ") != 0)) log += "I ";
}

std::string stateOf(const EnvelopeGenerator& g)
{
    uint32_t level_bits, gate_bits;
    std::memcpy(&level_bits, &g.level, 4);
    std::memcpy(&gate_bits, &g.prev_gate, 4);
    return "level " + std::to_string(level_bits) + " prev_gate " + std::to_string(gate_bits) + " stage " +
           std::to_string(g.stage) + " hold_counter " + std::to_string(g.hold_counter) + " idle_countdown " +
           std::to_string(g.idle_countdown) + " running " + std::to_string(g.running);
}

TEST(EnvelopeFastLayer, GivesTheRulesSamplesAnswersAndState)
{
    for (uint64_t seed = 0; seed < 3000; ++seed) {
        Random r{seed * 0x9E3779B97F4A7C15ull + 7};
        EnvelopeGenerator plain{}, fast{};
        float last_gate = 0.0f;
        const int calls = 2 + r.below(30);
        for (int call = 0; call < calls; ++call) {
            // Between calls the host may change any pin.
            if (call == 0 || r.chance(4)) {
                const std::string text = randomText(r);
                readParamsText(text, plain.tables);
                readParamsText(text, fast.tables);
            }
            if (call == 0 || r.chance(5)) plain.sustain_stage = fast.sustain_stage = stageValue(r);
            if (call == 0 || r.chance(5)) plain.end_stage = fast.end_stage = stageValue(r);
            if (r.chance(6)) plain.invert = fast.invert = static_cast<int16_t>(r.chance(4) ? r.next() : r.below(2));
            if (r.chance(6)) plain.amp_mod = fast.amp_mod = static_cast<int16_t>(r.chance(4) ? r.next() : r.below(2));
            const int32_t block_size = r.chance(10) ? r.below(3) - 1 : 1 + r.below(300);

            const int32_t n = 1 + r.below(r.chance(3) ? 2000 : 100);
            std::vector<float> gate(static_cast<size_t>(n));
            const int edges = r.below(3);
            for (float& g : gate) {
                if (edges == 0 ? r.chance(3) : r.chance(n / (edges * 2) + 2)) last_gate = gateValue(r);
                g = last_gate;
            }

            std::vector<float> out_plain(gate.size()), out_fast(gate.size(), -7.0f);
            std::string log_plain, log_fast;
            for (int32_t k = 0; k < n; ++k) {
                const SampleAnswer a = plain.step(gate[static_cast<size_t>(k)], block_size);
                out_plain[static_cast<size_t>(k)] = a.out;
                note(log_plain, a.started, a.idle_due, k);
            }
            // The module's loop: the fast layer first, the rule for the sample it leaves.
            for (int32_t k = 0; k < n;) {
                const RunAnswer run = fast.run(gate.data() + k, out_fast.data() + k, n - k);
                note(log_fast, false, run.idle_due, k);
                if (run.samples > 0) {
                    k += run.samples;
                    continue;
                }
                const SampleAnswer a = fast.step(gate[static_cast<size_t>(k)], block_size);
                out_fast[static_cast<size_t>(k)] = a.out;
                note(log_fast, a.started, a.idle_due, k);
                ++k;
            }

            for (int32_t k = 0; k < n; ++k)
                ASSERT_TRUE(sameBits(out_plain[static_cast<size_t>(k)], out_fast[static_cast<size_t>(k)]))
                    << "seed " << seed << " call " << call << " sample " << k << ": rule "
                    << out_plain[static_cast<size_t>(k)] << ", fast " << out_fast[static_cast<size_t>(k)];
            ASSERT_EQ(log_plain, log_fast) << "seed " << seed << " call " << call;
            ASSERT_EQ(stateOf(plain), stateOf(fast)) << "seed " << seed << " call " << call;
        }
    }
}

}  // namespace
