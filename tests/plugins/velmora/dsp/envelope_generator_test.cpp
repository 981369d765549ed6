// The generator with no host: what each sample answers (a start, the idle routine due),
// and its fast layer held to the rule of one sample on random envelopes, settings, gates
// and splits, and on the levels where its integer steps could go wrong (ties, binade
// ends, zero and negative levels, targets), in every floating-point mode of the thread.
// VELMORA_FAST_CASES sets the number of cases of the latter (a million for a long run).
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bits.h"
#include "support/random.h"
#include "velmora/dsp/envelope_generator.h"

namespace {

using namespace velmora;
using test_support::bits;
using test_support::floatOfBits;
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

bool sameBits(float a, float b) { return bits(a) == bits(b); }

// What a process call tells the host: starts by sample, and the idle routine due, which
// the module asks for once however many samples answer it in a row.
void note(std::string& log, bool started, bool idle_due, int32_t k)
{
    if (started) log += "S" + std::to_string(k) + " ";
    if (idle_due && (log.size() < 2 || log.compare(log.size() - 2, 2, "I ") != 0)) log += "I ";
}

std::string stateOf(const EnvelopeGenerator& g)
{
    return "level " + std::to_string(bits(g.level)) + " prev_gate " + std::to_string(bits(g.prev_gate)) + " stage " +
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

// The calling thread's floating-point mode for a scope: a host may run the plug-in in
// any rounding mode, with flush-to-zero or denormals-are-zero.
class ThreadFloatMode {
public:
    // rounding: 0 nearest, 1 down, 2 up, 3 toward zero.
    ThreadFloatMode(uint32_t rounding, bool flush_to_zero, bool denormals_are_zero) : m_saved(_mm_getcsr())
    {
        const uint32_t kRounding = 0x6000u, kFlushToZero = 0x8000u, kDenormalsAreZero = 0x0040u;
        _mm_setcsr((m_saved & ~(kRounding | kFlushToZero | kDenormalsAreZero)) | rounding << 13 |
                   (flush_to_zero ? kFlushToZero : 0u) | (denormals_are_zero ? kDenormalsAreZero : 0u));
    }
    ~ThreadFloatMode() { _mm_setcsr(m_saved); }
    ThreadFloatMode(const ThreadFloatMode&) = delete;
    ThreadFloatMode& operator=(const ThreadFloatMode&) = delete;

private:
    uint32_t m_saved;
};

// A rate in units of the grid spacing of a binade: whole, halfway (a tie under
// round-to-nearest-even), a quarter either side of it, or any fraction; small or large.
double rateInSpacings(Random& r)
{
    static const double fractions[] = {0.0, 0.5, 0.25, 0.75};
    const double whole = r.chance(2) ? r.below(4) : r.below(1 << r.below(21));
    const double fraction = r.chance(2) ? r.unit() : fractions[r.below(4)];
    return whole + fraction;
}

// A moving stage from `level` (normal, of biased exponent `exponent`): a rate of
// `spacings` grid spacings of that binade, away from zero when `grows`, and a target it
// reaches inside the run, on a binade's end or beside it, beyond it, or never (NaN,
// infinities).
void movingStage(Random& r, float level, int32_t exponent, double spacings, bool grows, float& rate, float& target)
{
    const double spacing = std::ldexp(1.0, exponent - 127 - 23);
    const double sign = (grows == !std::signbit(level)) ? 1.0 : -1.0;
    rate = static_cast<float>(sign * spacings * spacing);
    if (rate == 0.0f || !std::isfinite(rate)) rate = static_cast<float>(sign * spacing);
    const double edge = std::ldexp(1.0, exponent - 127 + (grows ? 1 : 0)) * (std::signbit(level) ? -1.0 : 1.0);
    switch (r.below(6)) {
    case 0: target = static_cast<float>(level + r.below(4000) * static_cast<double>(rate)); break;
    case 1: target = static_cast<float>(edge); break;
    case 2: target = std::nextafter(static_cast<float>(edge), r.chance(2) ? INFINITY : -INFINITY); break;
    case 3: target = r.chance(2) ? -static_cast<float>(edge) : (r.chance(2) ? 0.0f : -0.0f); break;
    case 4: {
        static const float never[] = {NAN, INFINITY, -INFINITY, 3.0e38f, -3.0e38f};
        target = never[r.below(5)];
        break;
    }
    default: target = static_cast<float>((r.unit() * 4.0 - 2.0)); break;
    }
}

// A level in a chosen binade, its mantissa anywhere or within a run's reach of the end
// it moves towards; or one of the levels the integer steps must leave to the float add.
float startLevel(Random& r, int32_t& exponent, double spacings, bool grows)
{
    switch (r.below(12)) {
    case 0: exponent = 127; return r.chance(2) ? 0.0f : -0.0f;
    // A denormal.
    case 1: exponent = 1; return floatOfBits((r.chance(2) ? 0x80000000u : 0u) | (r.next() & 0x7FFFFFu));
    case 2: exponent = 1 + r.below(3); break;  // the smallest normals
    case 3: exponent = 252 + r.below(3); break;  // the largest
    default: exponent = 127 - 30 + r.below(34); break;
    }
    const int32_t reach = static_cast<int32_t>(std::min(spacings * 3000.0 + 2.0, double{0x7FFFFF}));
    uint32_t mantissa = r.next() & 0x7FFFFFu;
    if (r.chance(3)) mantissa = static_cast<uint32_t>(grows ? 0x7FFFFF - r.below(reach) : r.below(reach));
    const uint32_t sign = r.chance(3) ? 0x80000000u : 0u;
    return floatOfBits(sign | static_cast<uint32_t>(exponent) << 23 | mantissa);
}

int32_t fastCases()
{
    const char* text = std::getenv("VELMORA_FAST_CASES");
    return text ? std::atoi(text) : 20000;
}

// One process call through the rule alone, and (below) through the module's loop: the
// fast layer first, the rule for the sample it leaves. Each answers what the host hears.
std::string runPlain(EnvelopeGenerator& g, const float* gate, float* out, int32_t n, int32_t block_size)
{
    std::string log;
    for (int32_t k = 0; k < n; ++k) {
        const SampleAnswer a = g.step(gate[k], block_size);
        out[k] = a.out;
        note(log, a.started, a.idle_due, k);
    }
    return log;
}

std::string runFast(EnvelopeGenerator& g, const float* gate, float* out, int32_t n, int32_t block_size)
{
    std::string log;
    for (int32_t k = 0; k < n;) {
        const RunAnswer run = g.run(gate + k, out + k, n - k);
        note(log, false, run.idle_due, k);
        if (run.samples > 0) {
            k += run.samples;
            continue;
        }
        const SampleAnswer a = g.step(gate[k], block_size);
        out[k] = a.out;
        note(log, a.started, a.idle_due, k);
        ++k;
    }
    return log;
}

// The places where integer steps of a level's bits part from the float add, each set up
// to fall inside a run: a tie the first step absorbs, a binade left upwards into a tie,
// a binade left downwards onto a finer grid, a level landing on a power of two in the
// directed rounding modes, a level rising through zero, a target on a binade's end, and
// a release in the middle of a run; and a sustain target that the zero increment takes
// away, so that the stage moves again on every other sample.
TEST(EnvelopeFastLayer, IntegerStepsHandTheLevelToTheFloatAddWhereTheyWouldPart)
{
    const float ulp_1 = std::ldexp(1.0f, -23);  // the spacing of [1, 2)
    struct Case {
        const char* what;
        float level, rate, target;
        uint32_t rounding;  // 0 nearest, 1 down, 2 up, 3 toward zero
        int32_t release_at;  // -1: the gate stays high
        bool flush_to_zero = false;
        int16_t sustain_stage = kNoSustain;
    };
    const Case cases[] = {
        {"a tie from an odd level", 1.0f + ulp_1, 2.5f * ulp_1, 1.5f, 0, -1},
        {"a tie from an even level", 1.0f + 2 * ulp_1, 2.5f * ulp_1, 1.5f, 0, -1},
        {"an odd rate that is a tie past the binade", 2.0f - 301 * ulp_1, 3 * ulp_1, 2.5f, 0, -1},
        {"an odd rate up into the next binade, rounding up", 2.0f - 301 * ulp_1, 3 * ulp_1, 2.5f, 2, -1},
        {"down into a finer grid", 1.0f + 201 * ulp_1, -1.4f * ulp_1, 0.5f, 0, -1},
        {"down past a power of two, rounding up", 1.0f + 201 * ulp_1, -1.5f * ulp_1, 0.5f, 2, -1},
        {"down onto a power of two, toward zero", 1.0f + 202 * ulp_1, -1.5f * ulp_1, 0.5f, 3, -1},
        {"down onto a power of two, rounding down", 1.0f + 202 * ulp_1, -1.5f * ulp_1, 0.5f, 1, -1},
        {"negative, rising through zero", -300 * 1e-7f, 1e-7f, 1e-5f, 0, -1},
        {"negative, falling away from zero into a tie", -2.0f + 301 * ulp_1, -3 * ulp_1, -2.5f, 0, -1},
        {"a target on the binade's end", 2.0f - 402 * ulp_1, 2 * ulp_1, 2.0f, 0, -1},
        {"a target one spacing short of it", 2.0f - 402 * ulp_1, 2 * ulp_1, 2.0f - ulp_1, 0, -1},
        {"a release in a run", 1.0f, 5 * ulp_1, 1.5f, 0, 37},
        {"a denormal sustain target under flush-to-zero", 0.0f, 27.0f, 1e-45f, 0, -1, true, 0},
    };
    for (const Case& c : cases) {
        EnvelopeGenerator plain{};
        plain.tables.stage_level = {c.target, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        plain.tables.stage_rate = {c.rate, -1e-3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        plain.sustain_stage = c.sustain_stage;
        plain.end_stage = 1;
        plain.level = c.level;
        plain.running = true;
        plain.prev_gate = 1.0f;
        EnvelopeGenerator fast = plain;
        std::vector<float> gate(600, 1.0f);
        if (c.release_at >= 0) gate[static_cast<size_t>(c.release_at)] = 0.0f;
        std::vector<float> out_plain(gate.size()), out_fast(gate.size(), -7.0f);
        {
            const ThreadFloatMode mode(c.rounding, c.flush_to_zero, false);
            runPlain(plain, gate.data(), out_plain.data(), static_cast<int32_t>(gate.size()), 64);
            runFast(fast, gate.data(), out_fast.data(), static_cast<int32_t>(gate.size()), 64);
        }
        for (size_t k = 0; k < gate.size(); ++k)
            ASSERT_TRUE(sameBits(out_plain[k], out_fast[k]))
                << c.what << ", sample " << k << ": rule " << out_plain[k] << ", fast " << out_fast[k];
        EXPECT_EQ(stateOf(plain), stateOf(fast)) << c.what;
    }
}

TEST(EnvelopeFastLayer, MovingStagesGiveTheRulesLevelsInEveryFloatMode)
{
    const int32_t cases = fastCases();
    for (int32_t c = 0; c < cases; ++c) {
        Random r{static_cast<uint64_t>(c) * 0x2545F4914F6CDD1Dull + 11};
        EnvelopeGenerator plain{};
        readParamsText(randomText(r), plain.tables);

        // Stage s and the two after it move from one to the next across binades.
        const int32_t s = r.below(kStages);
        int32_t exponent = 127;
        double spacings = rateInSpacings(r);
        bool grows = r.chance(2);
        float level = startLevel(r, exponent, spacings, grows);
        plain.level = level;
        for (int32_t t = s; t < std::min(s + 3, kStages); ++t) {
            movingStage(r, level, exponent, spacings, grows, plain.tables.stage_rate[t], plain.tables.stage_level[t]);
            level = plain.tables.stage_level[t];
            if (!std::isfinite(level) || level == 0.0f) break;
            exponent = static_cast<int32_t>((bits(level) >> 23) & 0xFFu);
            spacings = rateInSpacings(r);
            grows = r.chance(2);
        }
        plain.stage = s;
        plain.running = true;
        plain.sustain_stage = r.chance(3) ? static_cast<int16_t>(s + r.below(2)) : stageValue(r);
        plain.end_stage = r.chance(2) ? static_cast<int16_t>(s + r.below(3)) : stageValue(r);
        plain.invert = static_cast<int16_t>(r.below(2));
        plain.amp_mod = static_cast<int16_t>(r.below(2));
        plain.hold_counter = r.below(100) - 50;
        float last_gate = r.chance(4) ? gateValue(r) : 1.0f;
        plain.prev_gate = last_gate;
        EnvelopeGenerator fast = plain;

        const int32_t n = 1 + r.below(r.chance(2) ? 3000 : 200);
        const int32_t block_size = 1 + r.below(300);
        std::vector<float> gate(static_cast<size_t>(n));
        const int32_t edges = r.below(4);
        for (float& g : gate) {
            if (edges > 0 && r.chance(n / edges + 1)) last_gate = gateValue(r);
            g = last_gate;
        }
        // Split into process calls of random lengths.
        std::vector<int32_t> splits;
        for (int32_t k = 0; k < n;) {
            const int32_t length = std::min(n - k, 1 + r.below(r.chance(2) ? 700 : 9));
            splits.push_back(length);
            k += length;
        }
        const int32_t rounding = r.below(4);
        const bool flush = r.chance(3), denormals_zero = r.chance(3);

        std::vector<float> out_plain(gate.size()), out_fast(gate.size(), -7.0f);
        std::string log_plain, log_fast;
        {
            const ThreadFloatMode mode(static_cast<uint32_t>(rounding), flush, denormals_zero);
            int32_t k = 0;
            for (int32_t length : splits) {
                const size_t at = static_cast<size_t>(k);
                log_plain += runPlain(plain, gate.data() + at, out_plain.data() + at, length, block_size) + "| ";
                log_fast += runFast(fast, gate.data() + at, out_fast.data() + at, length, block_size) + "| ";
                k += length;
            }
        }
        const std::string where = "case " + std::to_string(c) + " (rounding " + std::to_string(rounding) + " ftz " +
                                  std::to_string(flush) + " daz " + std::to_string(denormals_zero) + ")";
        for (int32_t k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(out_plain[static_cast<size_t>(k)], out_fast[static_cast<size_t>(k)]))
                << where << " sample " << k << ": rule " << out_plain[static_cast<size_t>(k)] << ", fast "
                << out_fast[static_cast<size_t>(k)];
        ASSERT_EQ(log_plain, log_fast) << where;
        ASSERT_EQ(stateOf(plain), stateOf(fast)) << where;
    }
}

// Idle between gates: a gate of stretches, each of one value, with every kind of change
// between them (starts and releases, falls below zero, moves above it, NaN, denormals,
// which denormals-are-zero reads as 0), on every sample position and split; a start runs
// a short envelope that soon stops and idles again.
TEST(EnvelopeFastLayer, IdleRunsFindEveryStartAndReleaseInEveryFloatMode)
{
    static const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, -1.0f, NAN, 1e-40f, -1e-40f, INFINITY, -INFINITY};
    const int32_t cases = fastCases() / 2;
    for (int32_t c = 0; c < cases; ++c) {
        Random r{static_cast<uint64_t>(c) * 0x9E3779B97F4A7C15ull + 5};
        EnvelopeGenerator plain{};
        // Short flat stages: a start stops within a few samples.
        readParamsText(r.chance(2) ? "0.5,0,0.5,2,0.25,1,0.75,0," : "1.,0.25,0.5,-0.125,", plain.tables);
        plain.sustain_stage = r.chance(3) ? kNoSustain : static_cast<int16_t>(r.below(9));
        plain.end_stage = static_cast<int16_t>(r.below(4));
        plain.amp_mod = static_cast<int16_t>(r.below(2));
        plain.invert = static_cast<int16_t>(r.below(2));
        plain.level = r.chance(2) ? 0.75f : -0.0f;
        plain.prev_gate = values[r.below(10)];
        plain.idle_countdown = r.below(200) - 100;
        EnvelopeGenerator fast = plain;

        const int32_t n = 1 + r.below(2000);
        std::vector<float> gate;
        while (static_cast<int32_t>(gate.size()) < n) {
            const float value = values[r.below(10)];
            const int32_t length = 1 + r.below(r.chance(2) ? 40 : 300);
            const int32_t room = n - static_cast<int32_t>(gate.size());
            gate.insert(gate.end(), static_cast<size_t>(std::min(length, room)), value);
        }
        std::vector<int32_t> splits;
        for (int32_t k = 0; k < n;) {
            const int32_t length = std::min(n - k, 1 + r.below(r.chance(2) ? 500 : 13));
            splits.push_back(length);
            k += length;
        }
        const int32_t block_size = r.below(100);
        const int32_t rounding = r.below(4);
        const bool flush = r.chance(3), denormals_zero = r.chance(2);

        std::vector<float> out_plain(gate.size()), out_fast(gate.size(), -7.0f);
        std::string log_plain, log_fast;
        {
            const ThreadFloatMode mode(static_cast<uint32_t>(rounding), flush, denormals_zero);
            int32_t k = 0;
            for (int32_t length : splits) {
                const size_t at = static_cast<size_t>(k);
                log_plain += runPlain(plain, gate.data() + at, out_plain.data() + at, length, block_size) + "| ";
                log_fast += runFast(fast, gate.data() + at, out_fast.data() + at, length, block_size) + "| ";
                k += length;
            }
        }
        const std::string where = "idle case " + std::to_string(c) + " (rounding " + std::to_string(rounding) +
                                  " ftz " + std::to_string(flush) + " daz " + std::to_string(denormals_zero) + ")";
        for (int32_t k = 0; k < n; ++k)
            ASSERT_TRUE(sameBits(out_plain[static_cast<size_t>(k)], out_fast[static_cast<size_t>(k)]))
                << where << " sample " << k << ": rule " << out_plain[static_cast<size_t>(k)] << ", fast "
                << out_fast[static_cast<size_t>(k)];
        ASSERT_EQ(log_plain, log_fast) << where;
        ASSERT_EQ(stateOf(plain), stateOf(fast)) << where;
    }
}

}  // namespace
