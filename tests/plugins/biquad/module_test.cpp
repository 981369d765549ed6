// The filter module through its record, with a minimal host: pins and properties,
// open, the choice of processing operation, when it redesigns, the processing loops,
// the flush, silence, sleep and resume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "biquad/dsp/biquad_step.h"
#include "fp_guard.h"
#include "harness.h"
#include "support/bits.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

using biquad::Coefficients;
using biquad::Module;
using biquad_test::Harness;
using test_support::bits;
using ProcessFunction = se::legacy::SEModule_base::ProcessFunction;

// The input has no name here and appears as a plain 0 in the tests. kA0 starts a run of five
// coefficient pins, 5 to 9 in the order a0, a1, a2, b1, b2, and 10 is the output. These numbers
// must follow the order of the pin table checked in ThirteenPinsAsDeclared.
constexpr int32_t kFreq = 1, kBandwidth = 2, kGain = 3, kType = 4, kA0 = 5, kMode = 11, kQuality = 12;

// Exact comparison without a tolerance: the expected sets come from the module's own design
// function under a chosen rounding, so one differing last bit has to count as a difference. A NaN
// in either set makes the result false, even for a set compared with itself.
bool same(const Coefficients& a, const Coefficients& b)
{
    return a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2 && a.b1 == b.b1 && a.b2 == b.b2;
}

// Deterministic white noise in [-1, 1).
std::vector<float> noise(size_t n, uint32_t seed = 1)
{
    // A xorshift generator, so the seed must not be zero: zero maps to itself and would fill the
    // vector with -1.
    std::vector<float> out(n);
    for (float& v : out) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        // The top 24 bits fit a float exactly. Scaling by 2^-23 gives [0, 2) and the subtraction
        // is exact too: 0 becomes -1 and 16777215 becomes 1 - 2^-23.
        v = static_cast<float>(seed >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
    return out;
}

// Parameters in stream units (a tenth of Hz, octaves, dB) and a streaming input.
void setParameters(Harness& h, float freq, float bandwidth, float gain)
{
    // This writes the pin buffers and queues no event, so a test still has to call stream(0)
    // itself before the filter keeps running. For example 100, 0.1 and 0.6 stand for 1000 Hz, 1
    // octave and 6 dB. The whole block is filled, which makes the parameters constant within a
    // call.
    h.fill(kFreq, freq);
    h.fill(kBandwidth, bandwidth);
    h.fill(kGain, gain);
}

// A design with the module's tables and rate, under the design word of the processing
// operations, or under round-to-nearest.
Coefficients designed(const Harness& h, int type, float hz, float octaves, float db, bool truncating = true)
{
    // Takes plain Hz, octaves and dB, ten times the numbers given to setParameters: samples of
    // 100, 0.1 and 0 are matched by designed(h, type, 1000, 1, 0). The tables are read at the time
    // of the call, so after a rate change the result follows the new rate.
    Coefficients k;
    if (!truncating) {
        biquad::designFromTables(*h.module->tables(), h.module->rate(), type, hz, octaves, db, k);
        return k;
    }
    // The guard has to be alive while the design runs, and its destructor gives the thread its
    // rounding back on return. Without it the last bits of the coefficients differ and same()
    // fails.
    biquad_test::Truncating mode;
    biquad::designFromTables(*h.module->tables(), h.module->rate(), type, hz, octaves, db, k);
    return k;
}

TEST(ModulePins, ThirteenPinsAsDeclared)
{
    Harness h;
    struct Expected {
        const char* name;
        int32_t direction, type;
        const char* default_value;
        const char* list;
    } pins[] = {
        {"Input", 0, PinAudio, "0", nullptr},
        {"Center Freq", 0, PinAudio, "1000", "20000,0,20000,0"},
        {"Bandwidth", 0, PinAudio, "3", "20,0,20,0"},
        {"Gain", 0, PinAudio, "0", "30,-30,30,-30"},
        {"Filter Type", 0, PinEnum, "0", "LP,HP,BP,Notch,EQ Peak,Low Shelf,High Shelf,Custom"},
        {"a0", 0, PinAudio, "0", nullptr},
        {"a1", 0, PinAudio, "0", nullptr},
        {"a2", 0, PinAudio, "0", nullptr},
        {"b1", 0, PinAudio, "0", nullptr},
        {"b2", 0, PinAudio, "0", nullptr},
        {"  Output", 1, PinAudio, "0", nullptr},
        {"Input Mode", 3, PinEnum, "0", "Hz/Octave/dB,SE 0 - 10 volts"},
        {"Quality", 3, PinEnum, "0", "Economy,Fast Modulation"},
    };
    // The whole row is compared, including the two leading spaces of the output's name. A null
    // list is expected for the pins without a range or choices, so it is checked apart from the
    // string comparison, which covers the others.
    for (int32_t i = 0; i < 13; ++i) {
        PinProperties p;
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(h.dispatch(LegacyPinProperties, i, 0, &p), 1);
        const Expected& e = pins[i];
        EXPECT_STREQ(p.name, e.name);
        EXPECT_EQ(p.direction, e.direction) << e.name;
        EXPECT_EQ(p.data_type, e.type) << e.name;
        EXPECT_STREQ(p.default_value, e.default_value) << e.name;
        if (e.list) EXPECT_STREQ(p.list, e.list);
        else EXPECT_EQ(p.list, nullptr) << e.name;
        EXPECT_EQ(p.flags, 0) << e.name;
        EXPECT_EQ(p.spare, 0) << e.name;
        EXPECT_NE(p.variable, nullptr) << e.name;
    }
    // 13 is the first index past the table. A refused query must answer 0 and leave the caller's
    // structure alone, which the name that is still null shows.
    for (int32_t i : {13, 14, -1, 1 << 30}) {
        PinProperties p{};
        EXPECT_EQ(h.dispatch(LegacyPinProperties, i, 0, &p), 0) << i;
        EXPECT_EQ(p.name, nullptr);
    }
}

TEST(ModulePins, PropertiesNameTheFilter)
{
    Harness h;
    LegacyModuleProperties p{};
    ASSERT_EQ(h.dispatch(LegacyGetModuleProperties, 0, 0, &p), 1);
    EXPECT_STREQ(p.name, "Biquad Filter");
    EXPECT_STREQ(p.identifier, "tollend Biquad Filter");
    const std::string about = p.about;
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. The version follows the name without a space.
    EXPECT_EQ(about.rfind("Biquad FilterV1.3.1\n", 0), 0u);
    EXPECT_EQ(std::count(about.begin(), about.end(), '\n'), 3);  // three credit lines follow
    EXPECT_EQ(h.dispatch(LegacyInterfaceVersion), 1001);
}

TEST(ModuleOpen, InstallsHzEconomyAndDesignsALowPassAtOneKilohertz)
{
    Harness h;
    // The harness has opened the module but sent no pin status, so this is the operation that open
    // itself installs, before any selection by a pin change.
    EXPECT_EQ(h.module->processFunction(), Module::operation(&Module::process_hz_economy));
    // The design at open runs under the word open saved, here rounding to nearest;
    // truncation would give another b2 (0.699632347 for 0.699632287).
    const Coefficients at_open = designed(h, biquad::LowPass, 1000, 3, 0, false);
    EXPECT_TRUE(same(h.module->coefficients(), at_open));
    EXPECT_FALSE(same(at_open, designed(h, biquad::LowPass, 1000, 3, 0)));
    EXPECT_EQ(bits(h.module->coefficients().b2), bits(0.699632287f));
    // The remembered parameters are zero although the design used 1000 Hz and 3 octaves. The
    // harness's zero-filled buffers therefore compare as unchanged in the call below, and the
    // open-time coefficients survive it. The design made at open is not counted as a redesign
    // either.
    EXPECT_EQ(h.module->lastFrequency(), 0.0f);
    EXPECT_EQ(h.module->lastBandwidth(), 0.0f);
    EXPECT_EQ(h.module->lastGain(), 0.0f);
    // Until a pin changes, zero parameter samples keep the open-time design.
    h.process(64);
    EXPECT_EQ(h.module->redesignCount(), 0);
    EXPECT_TRUE(same(h.module->coefficients(), at_open));
}

TEST(ModuleOpen, TablesFollowEachInstancesOwnRate)
{
    Harness a(44100.0f);
    Harness b(48000.0f);
    Harness c(44100.0f);
    // Equal rates share one table object, which is why the pointers are compared and not the
    // contents. An instance at another rate must leave the first one's tables in place.
    EXPECT_EQ(a.module->tables(), c.module->tables());
    EXPECT_NE(a.module->tables(), b.module->tables());
    EXPECT_EQ(a.module->tables()->nyquist_hz, 22050.0f);
    EXPECT_EQ(b.module->tables()->nyquist_hz, 24000.0f);
}

TEST(ModuleOpen, SampleRateAnnouncedAfterOpenIsFollowed)
{
    Harness h(44100.0f);
    h.stream(0);
    setParameters(h, 100.0f, 0.1f, 0.0f);
    h.process(64);
    const Coefficients at44 = h.module->coefficients();
    h.dispatch(LegacySetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(h.module->tables()->nyquist_hz, 48000.0f);
    h.process(64);
    // The first redesign comes from the samples leaving the remembered zeros, the second from the
    // new rate: the parameter samples are the same in both calls, so comparing them alone would
    // have kept the 44.1 kHz coefficients.
    EXPECT_EQ(h.module->redesignCount(), 2);
    EXPECT_FALSE(same(at44, h.module->coefficients()));
    EXPECT_TRUE(same(h.module->coefficients(), designed(h, biquad::LowPass, 1000, 1, 0)));
}

// Which operation the selection installs, over streaming, quality, type and mode.
TEST(ModuleSelection, TableOfOperations)
{
    const ProcessFunction silence = Module::operation(&Module::process_silence),
                          hz_economy = Module::operation(&Module::process_hz_economy),
                          volts_economy = Module::operation(&Module::process_volts_economy),
                          custom_economy = Module::operation(&Module::process_custom_economy),
                          hz_fast = Module::operation(&Module::process_hz_fast),
                          volts_fast = Module::operation(&Module::process_volts_fast),
                          custom_fast = Module::operation(&Module::process_custom_fast);
    // The values go beyond the listed choices on purpose of coverage: quality 2 counts as fast,
    // type 9 as a designed type and mode 2 as Hz, so streaming with 2, 9 and 2 expects hz_fast.
    for (bool streaming : {false, true})
        for (int quality : {0, 1, 2})
            for (int type : {0, 3, 6, 7, 9})
                for (int mode : {0, 1, 2}) {
                    // A fresh module for each combination keeps earlier selections out of the
                    // result. The events wait in the queue until process reaches their time, so
                    // the one-frame call is needed before the operation can be read.
                    Harness h;
                    h.status(kType, PinChangedOnce, type);
                    h.status(kMode, PinChangedOnce, mode);
                    h.status(kQuality, PinChangedOnce, quality);
                    h.status(0, streaming ? PinStreaming : PinChangedOnce);
                    h.process(1);
                    ProcessFunction expected;
                    // The order of the tests is the precedence: no streaming pin gives silence
                    // whatever the rest says, and Custom wins over the input mode because its
                    // coefficients do not depend on parameter units.
                    if (!streaming) expected = silence;
                    else if (quality == 0) expected = type == 7 ? custom_economy : mode == 1 ? volts_economy : hz_economy;
                    else expected = type == 7 ? custom_fast : mode == 1 ? volts_fast : hz_fast;
                    EXPECT_EQ(h.module->processFunction(), expected)
                        << "streaming " << streaming << " quality " << quality << " type " << type << " mode " << mode;
                }
}

TEST(ModuleSelection, AnyStreamingParameterOrCoefficientPinKeepsTheFilterRunning)
{
    // The range takes in pin 4, the Filter Type enum, whose streaming status counts like that of
    // an audio pin. The event's second value is 0 here, so the type stays LP.
    for (int32_t pin = 0; pin <= 9; ++pin) {
        Harness h;
        h.status(pin, PinStreaming);
        h.process(1);
        EXPECT_NE(h.module->processFunction(), Module::operation(&Module::process_silence)) << pin;
        // A later change of a static pin does not stop it.
        h.status(kQuality, PinChangedOnce, 0);
        h.process(1);
        EXPECT_NE(h.module->processFunction(), Module::operation(&Module::process_silence)) << pin;
    }
}

TEST(ModuleSelection, EveryPinChangeWhileStreamingReportsTheOutputStreaming)
{
    Harness h;
    h.stream(0);
    h.status(kType, PinChangedOnce, 1, 10);
    h.status(kQuality, PinChangedOnce, 1, 30);
    h.process(64);
    std::vector<std::pair<int32_t, intptr_t>> reports;
    for (const auto& call : h.calls)
        if (call.opcode == AudioHostSetPinStatus) {
            EXPECT_EQ(call.index, biquad::kPinOutput);
            EXPECT_EQ(call.value, PinStreaming);
            reports.emplace_back(call.index, call.pointer);
        }
    // One report per event, even though the output is already streaming after the first: repeats
    // are sent on and not merged. The block is cut at 10 and 30 so that each report carries its
    // own time.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].second, 0);  // at the sample clock of each change
    EXPECT_EQ(reports[1].second, 10);
    EXPECT_EQ(reports[2].second, 30);
}

// One row of WhichPinChangesForceARedesign. The pin's new value travels as the second value of the
// status event, and the count is taken relative to a call that has already designed for the
// starting mode.
struct TriggerCase {
    const char* what;
    int mode;          // input mode before the change
    int32_t pin;       // pin changed
    int32_t value;     // its new value
    bool redesigns;    // on the next call, with unchanged parameter samples
};

TEST(ModuleSelection, AStatusForASlotWithoutADeclaredPinChangesNothing)
{
    // The host answers 20 pins; slots 13 to 19 have no declared pin and stay empty.
    Harness h(44100.0f, 64, false);
    // The count has to be raised before open, which is why the harness was built with open_now
    // false.
    h.host.pin_count = 20;
    h.dispatch(LegacyOpen);
    EXPECT_EQ(h.module->pin(15), nullptr);
    // Drops the calls made during open, so the count below covers the stray event alone. The event
    // must still be taken off the queue, as the last check shows; one left there would hold back a
    // later sleep request.
    h.calls.clear();
    h.status(15, PinStreaming);
    h.process(8);
    EXPECT_EQ(h.count(AudioHostSetPinStatus), 0u) << "no output status for a pin that is not there";
    EXPECT_EQ(h.module->processFunction(), Module::operation(&Module::process_hz_economy));
    EXPECT_FALSE(h.module->eventsPending());
}

TEST(ModuleSelection, WhichPinChangesForceARedesign)
{
    const TriggerCase cases[] = {
        {"hz: quality", 0, kQuality, 0, false},
        {"hz: same type again", 0, kType, 0, false},
        {"hz: another type", 0, kType, 2, true},
        {"hz: to volts mode", 0, kMode, 1, true},
        {"volts: quality", 1, kQuality, 1, true},
        {"volts: same type again", 1, kType, 0, true},
        {"volts: back to hz mode", 1, kMode, 0, true},
    };
    // The first call designs for the non-zero samples, so afterwards they equal the remembered
    // ones and a further redesign must have been forced by the pin change. In Hz mode repeating
    // the type forces nothing, while in volts mode the same event does.
    for (const TriggerCase& c : cases) {
        Harness h;
        setParameters(h, 100.0f, 0.1f, 0.3f);
        h.status(kMode, PinChangedOnce, c.mode);
        h.stream(0);
        h.process(8);
        const int64_t before = h.module->redesignCount();
        h.status(c.pin, PinChangedOnce, c.value);
        h.process(8);
        EXPECT_EQ(h.module->redesignCount() - before, c.redesigns ? 1 : 0) << c.what;
    }
}

TEST(ModuleSelection, ZeroParameterSamplesDoNotRedesignOnAModeSwitch)
{
    // The forced redesign compares with zeros, so all-zero samples look unchanged.
    Harness h;
    h.stream(0);
    h.process(8);
    EXPECT_EQ(h.module->redesignCount(), 0);
    // With non-zero samples this same switch does redesign, as the row "hz: to volts mode" shows.
    h.status(kMode, PinChangedOnce, 1);
    h.process(8);
    EXPECT_EQ(h.module->redesignCount(), 0);
}

TEST(ModuleSelection, LeavingCustomAlwaysRedesigns)
{
    for (int quality : {0, 1}) {
        Harness h;
        setParameters(h, 100.0f, 0.1f, 0.0f);  // 1 kHz, 1 octave
        h.status(kQuality, PinChangedOnce, quality);
        h.stream(0);
        h.process(8);
        // A copy, since Custom overwrites the module's coefficients in the next call.
        const Coefficients lowpass = h.module->coefficients();
        // Coefficient pins are scaled by ten, so 0.1 loads a0 = 1. The other four buffers are
        // still zero, which gives the set 1, 0, 0, 0, 0.
        h.fill(kA0, 0.1f);
        h.status(kType, PinChangedOnce, biquad::Custom);
        h.process(8);
        EXPECT_TRUE(same(h.module->coefficients(), Coefficients{1, 0, 0, 0, 0}));
        // Back to the same type with the same samples: the low-pass must be heard again.
        h.status(kType, PinChangedOnce, biquad::LowPass);
        h.process(8);
        // The samples are 100 and 0.1 as before, so a plain comparison with the last design would
        // see no change and leave the Custom coefficients in the low-pass.
        EXPECT_TRUE(same(h.module->coefficients(), lowpass)) << "quality " << quality;
    }
}

TEST(ModuleProcessing, CustomWithUnitA0PassesTheInputUnchanged)
{
    for (int quality : {0, 1}) {
        Harness h;
        // 0.1f times 10 rounds to exactly 1, so y = x holds bit for bit and the vectors can be
        // compared without a tolerance. Loading Custom coefficients does not count as a redesign.
        h.fill(kA0, 0.1f);
        h.status(kType, PinChangedOnce, biquad::Custom);
        h.status(kQuality, PinChangedOnce, quality);
        h.stream(0);
        const std::vector<float> in = noise(64, 7);
        std::copy(in.begin(), in.end(), h.pin(0));
        h.process(64);
        EXPECT_EQ(h.output(64), in) << "quality " << quality;
        EXPECT_EQ(h.module->redesignCount(), 0);
    }
}

TEST(ModuleProcessing, CustomFastLoadsCoefficientsEverySampleEconomyOncePerCall)
{
    for (int quality : {0, 1}) {
        Harness h;
        h.status(kType, PinChangedOnce, biquad::Custom);
        h.status(kQuality, PinChangedOnce, quality);
        // The a0 pin alone is streaming, which is enough to keep the filter running over the
        // static input of 1. With the other coefficients zero the output equals a0: 1, 2, up to 8
        // when it is read per sample, and 1 throughout when the first sample serves the whole
        // call.
        h.stream(kA0);
        h.fill(0, 1.0f);
        for (int j = 0; j < 8; ++j) h.pin(kA0)[j] = 0.1f * static_cast<float>(j + 1);  // a0 = 1, 2, ... 8
        h.process(8);
        const std::vector<float> out = h.output(8);
        for (int j = 0; j < 8; ++j)
            EXPECT_FLOAT_EQ(out[static_cast<size_t>(j)], quality ? static_cast<float>(j + 1) : 1.0f) << j;
    }
}

// The five coefficient pins, each with its own value: a pin bound to another pin's
// variable swaps two coefficients.
TEST(ModuleProcessing, EachCoefficientPinFeedsItsOwnCoefficient)
{
    Harness h;
    const float samples[5] = {0.01f, 0.02f, 0.03f, 0.04f, 0.05f};  // a0, a1, a2, b1, b2
    for (int32_t p = 0; p < 5; ++p) h.fill(biquad::kPinA0 + p, samples[p]);
    h.status(kType, PinChangedOnce, biquad::Custom);
    h.stream(0);
    h.process(4);
    const Coefficients& k = h.module->coefficients();
    const float loaded[5] = {k.a0, k.a1, k.a2, k.b1, k.b2};
    for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(loaded[p], 10.0f * samples[p]) << biquad::kPinRows[biquad::kPinA0 + p].name;
}

TEST(ModuleProcessing, ZeroAndSubnormalOutputsAreStoredAsPositiveZero)
{
    Harness h;
    h.fill(kA0, 0.1f);
    h.status(kType, PinChangedOnce, biquad::Custom);
    h.stream(0);
    const float subnormal = 1e-40f;
    h.pin(0)[0] = subnormal;
    h.pin(0)[1] = -0.0f;
    h.pin(0)[2] = -subnormal;
    h.process(3);
    // The bits are compared because -0.0 == 0.0 holds for floats: a negative zero would pass an
    // ordinary check but has its sign bit set. With a0 = 1 and no flush, the three inputs would
    // come out as they are.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(bits(h.output(3)[static_cast<size_t>(j)]), 0u) << j;
    // The flushed value also goes into the feedback state, so subnormals do not recirculate there.
    EXPECT_EQ(bits(h.module->state().y1), 0u);
    EXPECT_EQ(bits(h.module->state().y2), 0u);
    // The inputs are kept as they came.
    EXPECT_EQ(h.module->state().x1, -subnormal);
    EXPECT_EQ(bits(h.module->state().x2), bits(-0.0f));
}

TEST(ModuleProcessing, InfinitiesPassTheFlushUnchanged)
{
    Harness h;
    h.fill(kA0, 0.1f);
    h.status(kType, PinChangedOnce, biquad::Custom);
    h.stream(0);
    // One sample is all this can run: on the next one the infinity sits in the state, and its
    // product with a zero coefficient is NaN.
    h.pin(0)[0] = std::numeric_limits<float>::infinity();
    h.process(1);
    EXPECT_EQ(h.output(1)[0], std::numeric_limits<float>::infinity());
}

TEST(ModuleProcessing, BiquadStepAccumulatesInDoubleAndRoundsOnce)
{
    // 1 + 2^-30 - 1 is lost in single precision but not in double: the result is the
    // exact 2^-30 rounded once.
    Coefficients k{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    k.a1 = 1.0f;
    k.b1 = 1.0f;
    biquad::FilterState s;
    s.x1 = std::ldexp(1.0f, -30);
    s.y1 = 1.0f;
    // The terms are a0·x = 1 and a1·x1 = 2^-30, less b1·y1 = 1, so the feedback coefficients are
    // subtracted. In single precision 1 + 2^-30 is already 1, and the result would be 0.
    EXPECT_EQ(biquad::biquad_step(k, s, 1.0f), std::ldexp(1.0f, -30));
}

TEST(ModuleProcessing, EconomyAndFastModulationFilterAlikeWithStaticParameters)
{
    const std::vector<float> in = noise(64 * 8, 3);
    std::vector<float> outputs[2];
    int64_t redesigns[2];
    Coefficients coefficients[2];
    for (int quality : {0, 1}) {
        Harness h;
        setParameters(h, 100.0f, 0.1f, 0.6f);
        h.status(kType, PinChangedOnce, biquad::Peak);
        h.status(kQuality, PinChangedOnce, quality);
        h.stream(0);
        for (int b = 0; b < 8; ++b) {
            // The filter state carries over from block to block, so the eight calls amount to one
            // run of 512 samples.
            std::copy(in.begin() + b * 64, in.begin() + (b + 1) * 64, h.pin(0));
            h.process(64);
            const auto out = h.output(64);
            outputs[quality].insert(outputs[quality].end(), out.begin(), out.end());
        }
        redesigns[quality] = h.module->redesignCount();
        coefficients[quality] = h.module->coefficients();
    }
    EXPECT_EQ(redesigns[0], 1);
    EXPECT_EQ(redesigns[1], 1);
    // Both qualities design under truncation, so the coefficients match exactly and the difference
    // measured below comes from the filtering alone.
    EXPECT_TRUE(same(coefficients[0], coefficients[1]));
    // Fast Modulation filters under truncation, Economy under round-to-nearest: each
    // output differs by at most one unit in the last place (2^-23 relative), and that
    // difference recirculates with the gain of the filter's impulse response, whose
    // sum of magnitudes is below 8 for this peak; 8·2^-23·max|y| < 1e-5 for |y| < 2.
    double worst = 0.0;
    for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::abs(static_cast<double>(outputs[0][i]) - outputs[1][i]));
    EXPECT_LT(worst, 1e-5);
    EXPECT_NE(outputs[0], outputs[1]) << "the two rounding modes should show somewhere";
}

TEST(ModuleProcessing, FastModulationRedesignsEverySampleAFrequencyChanges)
{
    Harness h;
    setParameters(h, 100.0f, 0.1f, 0.0f);
    h.status(kQuality, PinChangedOnce, 1);
    h.stream(kFreq);
    h.stream(0);
    // The samples 50 to 113 mean 500 to 1130 Hz in steps of 10. The first differs from the
    // remembered zero and each later one from its neighbour, which makes 64 redesigns, the last at
    // 1130 Hz.
    for (int j = 0; j < 64; ++j) h.pin(kFreq)[j] = 50.0f + static_cast<float>(j);
    h.process(64);
    EXPECT_EQ(h.module->redesignCount(), 64);
    EXPECT_TRUE(same(h.module->coefficients(), designed(h, biquad::LowPass, 1130, 1, 0)));
}

TEST(ModuleProcessing, StepsRedesignAtTheSampleOfTheStep)
{
    // Fast Modulation: at sample 20; Economy: only at the next call.
    for (int quality : {0, 1}) {
        Harness h;
        setParameters(h, 100.0f, 0.1f, 0.0f);
        h.status(kQuality, PinChangedOnce, quality);
        h.stream(kFreq);
        h.stream(0);
        h.fill(0, 1.0f);  // a step input
        std::fill(h.pin(kFreq) + 20, h.pin(kFreq) + 64, 300.0f);
        h.process(64);
        // Fast Modulation designs at samples 0 and 20. Economy reads sample 0 for the whole call
        // and stays at 1000 Hz until the next call, where it catches up at 2 while Fast Modulation
        // finds 300 unchanged.
        EXPECT_EQ(h.module->redesignCount(), quality ? 2 : 1);
        EXPECT_TRUE(same(h.module->coefficients(), designed(h, biquad::LowPass, quality ? 3000.0f : 1000.0f, 1, 0)));
        h.fill(kFreq, 300.0f);
        h.process(64);
        EXPECT_EQ(h.module->redesignCount(), 2);
        EXPECT_TRUE(same(h.module->coefficients(), designed(h, biquad::LowPass, 3000, 1, 0)));
    }
}

TEST(ModuleProcessing, EventInsideABlockLetsEconomySeeAParameterStepThere)
{
    Harness h;
    setParameters(h, 100.0f, 0.1f, 0.0f);
    h.stream(kFreq);
    h.stream(0);
    std::fill(h.pin(kFreq) + 20, h.pin(kFreq) + 64, 300.0f);
    // The event repeats the current quality and in Hz mode forces no redesign by itself. It
    // matters because Economy then runs twice, over 0 to 19 and 20 to 63, and the second run reads
    // 300 as its first sample.
    h.status(kQuality, PinChangedOnce, 0, 20);  // splits the block at 20
    h.process(64);
    EXPECT_EQ(h.module->redesignCount(), 2);
    EXPECT_TRUE(same(h.module->coefficients(), designed(h, biquad::LowPass, 3000, 1, 0)));
}

TEST(ModuleProcessing, PinChangesInABlockAcrossTheClockWrapTakeEffectThere)
{
    // The block runs from 32 frames before the 32-bit clock wraps to 32 frames after.
    Harness h(44100.0f, 64, false);
    // Set before open, where the module takes its clock from the host. The events lie 16 and 48
    // frames into the block; compared as plain unsigned numbers, 0x10 would seem to come before
    // 0xFFFFFFF0. The clock ends at 0xFFFFFFE0 + 64, which wraps to 0x20.
    h.host_clock = 0xFFFFFFE0u;
    h.dispatch(LegacyOpen);
    h.stream(0);
    h.status(kQuality, PinChangedOnce, biquad::kFastModulation, 0xFFFFFFF0u);
    h.status(kType, PinChangedOnce, biquad::BandPass, 0x10);
    h.process(64);
    EXPECT_FALSE(h.module->eventsPending());
    EXPECT_EQ(h.module->SampleClock(), 0x20u);
    EXPECT_EQ(h.module->filterType(), biquad::BandPass);
    EXPECT_EQ(h.module->processFunction(), Module::operation(&Module::process_hz_fast));
}

TEST(ModuleProcessing, NonFiniteParameterSamplesNeverCrash)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 0.0f};
    for (int mode : {0, 1})
        for (int quality : {0, 1})
            for (const int type : biquad::kDesignedTypes) {
                Harness h;
                h.status(kMode, PinChangedOnce, mode);
                h.status(kQuality, PinChangedOnce, quality);
                h.status(kType, PinChangedOnce, type);
                h.stream(kFreq);
                h.stream(0);
                for (int j = 0; j < 64; ++j) {
                    // Frequency steps on every sample, bandwidth every 6 and gain every 36, so the
                    // first 36 samples pair each frequency value with each bandwidth value while
                    // the gain is NaN.
                    h.pin(kFreq)[j] = values[j % 6];
                    h.pin(kBandwidth)[j] = values[(j / 6) % 6];
                    h.pin(kGain)[j] = values[(j / 36) % 6];
                    h.pin(0)[j] = 0.0f;
                }
                h.process(64);
                const Coefficients& k = h.module->coefficients();
                EXPECT_TRUE(std::isfinite(k.a0) && std::isfinite(k.b1) && std::isfinite(k.b2))
                    << "mode " << mode << " quality " << quality << " type " << type;
            }
}

TEST(ModuleSilence, StaticPinsGiveZerosThenAskToSleepAfterOneBlock)
{
    Harness h(44100.0f, 64);
    h.fill(0, 0.5f);
    h.status(0, PinChangedOnce);
    // The countdown to sleep is one block, 64 frames, so this single call both writes the zeros
    // and completes it.
    h.process(64);
    EXPECT_EQ(h.module->processFunction(), Module::operation(&Module::process_silence));
    for (float v : h.output(64)) EXPECT_EQ(v, 0.0f);
    ASSERT_EQ(h.count(AudioHostSleep), 1u);
    const auto status = std::find_if(h.calls.begin(), h.calls.end(), [](const auto& c) { return c.opcode == AudioHostSetPinStatus; });
    ASSERT_NE(status, h.calls.end());
    EXPECT_EQ(status->index, biquad::kPinOutput);
    EXPECT_EQ(status->value, PinChangedOnce);
    EXPECT_EQ(status->pointer, 0);  // the clock of the call
    // The status report comes before the sleep request.
    const auto sleep = std::find_if(h.calls.begin(), h.calls.end(), [](const auto& c) { return c.opcode == AudioHostSleep; });
    EXPECT_LT(status - h.calls.begin(), sleep - h.calls.begin());
}

TEST(ModuleSilence, ShortCallsAskOnTheCallThatCompletesABlock)
{
    Harness h(44100.0f, 64);
    h.status(0, PinChangedOnce);
    for (int call = 1; call <= 4; ++call) {
        h.process(16);
        EXPECT_EQ(h.count(AudioHostSleep), call == 4 ? 1u : 0u) << call;
    }
    EXPECT_EQ(h.calls.back().opcode, AudioHostSleep);
    // A host that keeps calling gets the request again on every call.
    h.process(16);
    EXPECT_EQ(h.count(AudioHostSleep), 2u);
}

TEST(ModuleSilence, APendingEventHoldsTheSleepRequestBack)
{
    Harness h(44100.0f, 64);
    h.status(0, PinChangedOnce);
    h.status(kQuality, PinChangedOnce, 0, 200);
    h.process(64);
    EXPECT_EQ(h.count(AudioHostSleep), 0u);
    h.process(64);
    h.process(64);
    EXPECT_EQ(h.count(AudioHostSleep), 0u);
    h.process(64);  // handles the event at 200, then a fresh countdown of 64 ends at 256
    EXPECT_EQ(h.count(AudioHostSleep), 0u);
    // The event at 200 restarts the countdown. 56 of its 64 frames fit before the fourth call ends
    // at 256, and the remaining 8 run out at 264, inside this call.
    h.process(64);
    EXPECT_EQ(h.count(AudioHostSleep), 1u);
}

TEST(ModuleSilence, FilteringResumesFromTheStoredState)
{
    const std::vector<float> a = noise(64, 11), b = noise(64, 12);
    auto setup = [](Harness& h) {
        setParameters(h, 100.0f, 0.1f, 0.0f);
        h.status(kType, PinChangedOnce, biquad::BandPass);
        h.stream(0);
    };
    // The reference filters both noise blocks back to back. The other instance has a silent block
    // and a skipped stretch between them, and can match it exactly if neither touches the four
    // stored samples or the coefficients.
    Harness reference;
    setup(reference);
    std::copy(a.begin(), a.end(), reference.pin(0));
    reference.process(64);
    std::copy(b.begin(), b.end(), reference.pin(0));
    reference.process(64);
    const std::vector<float> expected = reference.output(64);

    Harness h;
    setup(h);
    std::copy(a.begin(), a.end(), h.pin(0));
    h.process(64);
    const biquad::FilterState before = h.module->state();
    h.status(0, PinChangedOnce);  // the input stops streaming: silence, then sleep
    h.process(64);
    ASSERT_EQ(h.count(AudioHostSleep), 1u);
    EXPECT_EQ(h.module->state().y1, before.y1);
    // The host skips 1000 frames, then wakes the module for a streaming input.
    h.host_clock = 128 + 1000;
    h.dispatch(LegacyResume);
    EXPECT_EQ(h.module->SampleClock(), 1128u);
    h.stream(0);
    std::copy(b.begin(), b.end(), h.pin(0));
    h.process(64);
    EXPECT_EQ(h.output(64), expected);
}

#if defined(__x86_64__) || defined(__i386__)
// Open masks all six exceptions on the calling thread and keeps that word; a designing
// operation leaves it in force when it returns, whatever the thread held before the
// call; the operations that do not switch leave the thread's word alone.
TEST(ModuleFpMode, OpenMasksEveryExceptionAndKeepsTheThreadsRounding)
{
    // The inner block destroys the harness, and so dispatches close, before the last line puts the
    // thread's own word back. The checks are EXPECT and not ASSERT, so a failure cannot return
    // early and leave the trapping word in force.
    const unsigned original = _mm_getcsr();
    // Rounds upward, traps on invalid operations and overflow.
    _mm_setcsr((original & ~0x6000u & ~0x0480u) | 0x4000u);
    {
        Harness h;
        EXPECT_TRUE(platform::allExceptionsMasked());
        EXPECT_EQ(platform::currentRounding(), platform::Rounding::Up);
    }
    _mm_setcsr(original);
}

TEST(ModuleFpMode, DesigningOperationsLeaveTheWordSavedAtOpen)
{
    const platform::ControlWord at_open = platform::readControlWord();  // all masked, to nearest
    // Another word on the thread before each call: rounding down, still masked.
    const platform::ControlWord callers{static_cast<uint16_t>((at_open.sse & ~0x6000u) | 0x2000u), at_open.x87};
    struct Case {
        const char* what;
        int quality, mode, type;
        bool redesigns;  // the call switches to the design word and back
    } cases[] = {
        {"hz economy", 0, 0, biquad::Peak, true},      {"volts economy", 0, 1, biquad::Peak, true},
        {"hz fast", 1, 0, biquad::Peak, true},         {"volts fast", 1, 1, biquad::Peak, true},
        {"custom economy", 0, 0, biquad::Custom, false}, {"custom fast", 1, 0, biquad::Custom, false},
    };
    for (const Case& c : cases) {
        Harness h;
        h.status(kQuality, PinChangedOnce, c.quality);
        h.status(kMode, PinChangedOnce, c.mode);
        h.status(kType, PinChangedOnce, c.type);
        setParameters(h, 0.3f, 0.1f, 0.2f);
        h.fill(kA0, 0.1f);
        h.stream(kFreq);
        h.stream(0);
        h.process(1);  // the selection itself runs first
        // The ramp starts at 0.35 where the call before saw 0.3, so Economy redesigns as well
        // although it reads the first sample alone.
        for (int j = 0; j < 64; ++j) h.pin(kFreq)[j] = 0.35f + 0.001f * static_cast<float>(j);
        platform::writeControlWord(callers);
        h.process(64);
        const platform::ControlWord after = platform::readControlWord();
        // The word is put back before the check, so the test framework and the next case's open
        // run under the usual one.
        platform::writeControlWord(at_open);
        EXPECT_EQ(after, c.redesigns ? at_open : callers) << c.what;
    }
    // An Economy call that does not redesign leaves the thread's word alone too.
    Harness h;
    setParameters(h, 0.3f, 0.1f, 0.2f);
    h.stream(0);
    h.process(8);
    platform::writeControlWord(callers);
    // The samples equal those of the first call, so there is nothing to design and no switch of
    // the word: the caller's rounding down must still be there afterwards.
    h.process(8);
    const platform::ControlWord after = platform::readControlWord();
    platform::writeControlWord(at_open);
    EXPECT_EQ(after, callers);
}

TEST(ModuleFpMode, FastModulationFiltersUnderTruncation)
{
    // One Fast call equals biquad_step run under the design mode, not under the
    // caller's rounding.
    Harness h;
    setParameters(h, 100.0f, 0.1f, 0.0f);
    h.status(kQuality, PinChangedOnce, 1);
    h.stream(0);
    const std::vector<float> in = noise(64, 5);
    std::copy(in.begin(), in.end(), h.pin(0));
    h.process(64);
    // The parameters are constant over the block, so the coefficients left at the end are those
    // used for every sample. Both hand-run states start from zero, as the module's does.
    const Coefficients k = h.module->coefficients();
    biquad::FilterState truncated, nearest;
    std::vector<float> expect_truncated, expect_nearest;
    {
        // The braces end the truncating mode before the second loop, which has to run under
        // round-to-nearest. The final inequality shows that the input tells the two modes apart.
        biquad_test::Truncating mode;
        for (float x : in) expect_truncated.push_back(biquad::biquad_step(k, truncated, x));
    }
    for (float x : in) expect_nearest.push_back(biquad::biquad_step(k, nearest, x));
    EXPECT_EQ(h.output(64), expect_truncated);
    EXPECT_NE(h.output(64), expect_nearest);
}
#endif

}  // namespace
