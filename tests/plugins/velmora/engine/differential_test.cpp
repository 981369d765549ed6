// The envelope plug-in, through its real exports, against the plain reference of the
// rule: random scenarios of events between stretches on every pin, random and hostile
// texts, any 16-bit stage values, Invert and Amp/Mod toggles, block sizes from 1 to
// 4096 and random splits. Every output sample, status report, sleep request and
// routine switch must agree. VELMORA_DIFF_SEEDS sets the number of scenarios (a few
// thousand for a long local run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "modhost/library.h"
#include "reference_envelope.h"
#include "support/plugin_path.h"
#include "support/bits.h"
#include "support/random.h"
#include "support/scripted_host.h"
#include "velmora/pins.h"

namespace {

using test_support::HostCall;
using test_support::ScriptedHost;
using namespace velmora;

// The pins the audio module holds slots for: the seven before the editor's.
constexpr int32_t kSlots = kPinEnvParams + 1;

using test_support::Random;

// Nine significant digits are enough to tell any two finite floats apart, so a number written here
// can be read back as the very same float. The failure messages print samples through it for the
// same reason.
std::string floatText(float v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}

// Levels and rates that are exact in binary, so that long runs stay exact and reach
// their targets on the sample the rule says.
std::string exactText(Random& r)
{
    // Levels are eighths from 0 to 1 and rates are 64ths from -0.125 to 0.125. The rate's sign is
    // drawn without regard to the level, so a stage may be told to move away from its target or,
    // at rate 0, not to move at all.
    std::string text;
    float previous = 0.0f;
    for (int s = 0; s < 8; ++s) {
        const float level = r.chance(4) ? previous : static_cast<float>(r.below(9)) / 8.0f;
        text += floatText(level) + ",";
        // A level equal to the one before makes the stage flat, and its second number is then a
        // hold count, here -2 to 37. Stage 0 is given a rate even when its level is 0.
        if (s > 0 && level == previous)
            text += std::to_string(r.below(40) - 2) + ",";
        else
            text += floatText(static_cast<float>((r.below(17) - 8)) / 64.0f) + ",";
        previous = level;
    }
    return text;
}

// A text the editor could have written, with rates that take hundreds of samples.
std::string editorLikeText(Random& r)
{
    std::string text;
    float previous = 0.0f;
    for (int s = 0; s < 8; ++s) {
        const float level = r.chance(4) ? previous : static_cast<float>(r.below(101)) / 100.0f;
        text += floatText(level) + ",";
        // Here the rate points towards the target and gets there in 1 to 3000 samples. From 0.2 to
        // 0.8 with a draw of 599 it is 0.6 / 600, or 0.001 a sample. Such rates are mostly inexact
        // in binary, so rounding builds up and both sides must round alike.
        if (s > 0 && level == previous)
            text += std::to_string(r.below(3000)) + ",";
        else
            text += floatText(static_cast<float>((level - previous) / (1.0 + r.below(3000)))) + ",";
        previous = level;
    }
    return text;
}

std::string hostileText(Random& r)
{
    static const char* const pieces[] = {",",    "0.5",   "-",      "e",       "1e999",    "nan",  "inf",  "  ",
                                         "x",    "9e9",   ".",      "+",       "0x1p3",    "-0",   "1e-45", ",,",
                                         "7",    "-0,-0", "nan(1)", "-inf",    "0x1p-149", "1e38", "0.",    "1.",
                                         "-1e-3", "3",    "0,",     "2147483648", "-.",    "0x"};
    // The pieces are joined without separators, so neighbours can merge into new numbers: "-"
    // before "0.5" gives -0.5, and "0." before "7" gives 0.7.
    std::string text;
    const int n = r.below(50);
    for (int i = 0; i < n; ++i) text += pieces[r.below(sizeof pieces / sizeof pieces[0])];
    // The string object keeps the zeros and what follows them, but a reader of its c_str() ends at
    // the first one. A draw of 0 adds no zero, and then the "1," does count.
    if (r.chance(10)) text += std::string(static_cast<size_t>(r.below(3)), '\0') + "1,";  // stops at the zero
    return text;
}

// The odd values probe the edge comparisons: NaN compares false with everything, -0 equals 0 with
// other bits, and 1e-40 is a denormal just above 0.
float gateValue(Random& r)
{
    static const float values[] = {0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 0.5f, -0.0f, 1e-40f, NAN, INFINITY, -INFINITY, 3.0f};
    return values[r.below(sizeof values / sizeof values[0])];
}

void fillGate(Random& r, float* gate, int32_t n, float& last)
{
    // Four of the six draws fall to the default case. `last` carries the level into the next
    // block, so a block boundary is not an edge by itself.
    switch (r.below(6)) {
    case 0:  // static
        for (int32_t i = 0; i < n; ++i) gate[i] = last;
        break;
    case 1:  // noisy
        for (int32_t i = 0; i < n; ++i) gate[i] = r.chance(3) ? gateValue(r) : last;
        // The spikes leave `last` alone while the loop runs, so the signal keeps falling back to
        // its old level. Only the final sample is carried over, and with n at 0 there is none to
        // read.
        if (n > 0) last = gate[n - 1];
        break;
    default:  // a few edges
        for (int32_t i = 0; i < n; ++i) {
            if (r.chance(n / 3 + 2)) last = gateValue(r);
            gate[i] = last;
        }
    }
}

int16_t stageValue(Random& r)
{
    if (r.chance(6)) return static_cast<int16_t>(r.next());
    // -1 to 8 is the eight stages 0 to 7 plus one value beyond either end.
    return static_cast<int16_t>(r.below(10) - 1);
}

// Bits are compared, so 0 and -0 differ; two NaNs agree whatever their payload.
bool sameSample(float a, float b) { return (std::isnan(a) && std::isnan(b)) || test_support::bits(a) == test_support::bits(b); }

// What the host saw of the rule: status reports, sleep requests, routine switches.
std::vector<HostCall> observable(const std::vector<HostCall>& calls)
{
    std::vector<HostCall> out;
    for (const HostCall& c : calls)
        if (c.opcode == AudioHostSetPinStatus || c.opcode == AudioHostSleep || c.opcode == AudioHostProcessChanged) out.push_back(c);
    return out;
}

std::string describe(const std::vector<HostCall>& calls)
{
    std::string s;
    for (const HostCall& c : calls)
        s += "[" + std::to_string(c.opcode) + " " + std::to_string(c.index) + " " + std::to_string(c.value) + " " +
             std::to_string(c.pointer) + "]";
    return s;
}

// One seed's run, with the plug-in and the reference fed the same values, events and stretches.
// Every choice comes from `r`, so a seed replays exactly, but adding or moving a draw changes
// everything that follows it.
class Scenario {
public:
    Scenario(const modhost::PluginLibrary& library, uint64_t seed) : r{seed * 0x9E3779B97F4A7C15ull + 1}, m_seed(seed)
    {
        host.pin_count = r.chance(8) ? r.below(9) : 7;
        // The two large starts lie 4096 below 2^31 and 2^32, so the clock passes the signed limit
        // or wraps to 0 once 4096 frames have run.
        static const uint32_t starts[] = {0u, 0x7FFFF000u, 0xFFFFF000u, 12345u};
        host.clock = starts[r.below(4)];
        block_start = host.clock;
        record = static_cast<ModuleRecord*>(library.makeModule()(0, MakeAudioModule, ScriptedHost::callback, nullptr));
        for (int32_t n = 0; n < kSlots; ++n) {
            PinProperties p;
            // Zeroed first, so that a query which fills nothing in leaves a null variable and not
            // a stray address.
            std::memset(&p, 0, sizeof p);
            record->dispatcher(record, AudioPinProperties, n, 0, &p, 0.0f);
            variables[n] = p.variable;
        }
        block = r.chance(3) ? 1 + r.below(4096) : 1 + r.below(300);
        // Only the plug-in is told a sample rate. If its samples depended on the rate, they would
        // part from the reference.
        record->dispatcher(record, AudioSetSampleRate, 0, 0, nullptr, 1000.0f + static_cast<float>(r.below(200000)));
        record->dispatcher(record, AudioSetBlockSize, 0, block, nullptr, 0.0f);
        reference.setBlockSize(block);
        // No block is longer than 4096 frames, and these vectors are never resized afterwards, so
        // the addresses handed out below stay valid.
        gate.assign(4096, 0.0f);
        out_real.assign(4096, 0.0f);
        out_reference.assign(4096, 0.0f);
        // The host writes each buffer's address into the variable of its pin, where the
        // module holds a slot for it.
        if (host.pin_count > 0) {
            *static_cast<float**>(variables[kPinGate]) = gate.data();
            reference.gate_in = gate.data();
        }
        if (host.pin_count > 5) {
            *static_cast<float**>(variables[kPinEnvelopeOut]) = out_real.data();
            reference.env_out = out_reference.data();
        }
        record->dispatcher(record, AudioOpen, 0, 0, nullptr, 0.0f);
        reference.open(host.pin_count);
        honour_sleep = !r.chance(4);
    }

    // The members are destroyed after this body, so the host and the buffers still exist while the
    // module closes.
    ~Scenario() { record->dispatcher(record, AudioClose, 0, 0, nullptr, 0.0f); }

    // Runs the scenario; false with the reason on the first disagreement.
    ::testing::AssertionResult run()
    {
        if (auto opened = compareCalls("open"); !opened) return opened;
        for (int32_t slot = kPinGate; slot < kSlots; ++slot) change(slot, true);
        if (auto first = compareCalls("the first pin reports"); !first) return first;
        const int blocks = 3 + r.below(40);
        for (int b = 0; b < blocks; ++b) {
            if (auto result = runBlock(b); !result) return result;
        }
        return ::testing::AssertionSuccess();
    }

private:
    ::testing::AssertionResult failure(const std::string& what)
    {
        return ::testing::AssertionFailure() << "seed " << m_seed << ": " << what;
    }

    ::testing::AssertionResult compareCalls(const std::string& when)
    {
        // Both logs are emptied at each comparison, so a mismatch belongs to the step named in
        // `when`. The order of the calls counts too. The reference's log is not filtered and must
        // hold nothing but the three observable kinds.
        const std::vector<HostCall> real = observable(host.calls);
        host.calls.clear();
        const std::vector<HostCall> expected = reference_log;
        reference_log.clear();
        if (real == expected) return ::testing::AssertionSuccess();
        return failure("host calls after " + when + ": plug-in " + describe(real) + ", rule " + describe(expected));
    }

    // A pin change on the host's side: the new value in the variable, then the event.
    void change(int32_t slot, bool initial)
    {
        // Any event wakes the module first, even one for a slot it does not have. The reference
        // needs no resume: it was merely not run in the meantime.
        if (asleep) {
            asleep = false;
            record->dispatcher(record, AudioResume, 0, 0, nullptr, 0.0f);
        }
        int32_t status = PinChangedOnce;
        switch (slot) {
        // The reported status is drawn independently of the buffer, so a gate called static may
        // still move. Both sides get the same report and the same samples.
        case kPinGate: status = r.chance(3) ? PinStreaming : (r.chance(2) ? PinChangedOnce : PinStatic); break;
        case kPinSustainSeg: setStage(variables[kPinSustainSeg], reference.sustain_stage, stageValue(r)); break;
        case kPinEndSeg: setStage(variables[kPinEndSeg], reference.end_stage, stageValue(r)); break;
        case kPinInvert: setStage(variables[kPinInvert], reference.invert, static_cast<int16_t>(r.chance(5) ? r.next() : r.below(2))); break;
        case kPinAmpMod: setStage(variables[kPinAmpMod], reference.amp_mod, static_cast<int16_t>(r.chance(5) ? r.next() : r.below(2))); break;
        case kPinEnvelopeOut: status = r.below(3); break;
        case kPinEnvParams: {
            const int kind = r.below(initial ? 3 : 4);
            texts.push_back(kind == 0 ? exactText(r) : kind == 1 ? editorLikeText(r) : kind == 2 ? hostileText(r) : "");
            const char* text = r.chance(20) ? nullptr : texts.back().c_str();
            *static_cast<const char**>(variables[kPinEnvParams]) = text;
            reference.env_params = text;
            break;
        }
        default: status = r.below(3); break;  // no such slot: both must ignore it
        }
        SeEvent event{};
        event.time_stamp = static_cast<int32_t>(host.clock);
        event.type = SeEventPinStatus;
        event.value = status;
        event.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(slot));
        record->event(record->object, &event);
        reference.statusEvent(slot, status);
    }

    static void setStage(void* variable, int16_t& reference_variable, int16_t value)
    {
        *static_cast<int16_t*>(variable) = value;
        reference_variable = value;
    }

    void stretch(int32_t offset, int32_t frames)
    {
        // Two events on one sample leave an empty stretch between them. While asleep neither side
        // runs, so both outputs keep their fill value and still compare equal.
        if (frames <= 0 || asleep) return;
        host.clock = block_start + static_cast<uint32_t>(offset);
        const size_t before = host.calls.size();
        record->process(record->object, offset, frames);
        reference.process(offset, frames);
        bool slept = false;
        // Only requests made during this process call count. Sleep begins after the stretch and
        // lasts until the next pin change.
        for (size_t i = before; i < host.calls.size(); ++i) slept |= host.calls[i].opcode == AudioHostSleep;
        if (slept && honour_sleep) asleep = true;
    }

    ::testing::AssertionResult runBlock(int b)
    {
        const int32_t n = r.chance(4) ? 1 + r.below(4096) : 1 + r.below(block);
        if (r.chance(10)) {
            // The host may announce another block size at any time.
            const int32_t size = r.chance(10) ? r.below(3) - 1 : 1 + r.below(4096);
            record->dispatcher(record, AudioSetBlockSize, 0, size, nullptr, 0.0f);
            reference.setBlockSize(size);
        }
        fillGate(r, gate.data(), n, last_gate);
        // A recognisable fill on both sides shows a sample that only one of them wrote.
        std::fill(out_real.begin(), out_real.end(), -7.0f);
        std::fill(out_reference.begin(), out_reference.end(), -7.0f);

        // Events at random offsets, in time order, between stretches.
        std::vector<int32_t> times;
        const int events = r.chance(3) ? 0 : r.below(6);
        for (int i = 0; i < events; ++i) times.push_back(r.below(n));
        std::sort(times.begin(), times.end());
        int32_t position = 0;
        // With 100 frames and events at 30 and 30, the stretches are 0 to 29, an empty one, and 30
        // to 99.
        for (int32_t t : times) {
            stretch(position, t - position);
            position = t;
            // Set again because the stretch left the clock at its own start, or did not touch it
            // when skipped; the event's time stamp is read from it.
            host.clock = block_start + static_cast<uint32_t>(t);
            change(r.chance(12) ? kSlots + r.below(3) : r.below(kSlots), false);
        }
        stretch(position, n - position);

        for (int32_t i = 0; i < n; ++i) {
            if (!sameSample(out_real[static_cast<size_t>(i)], out_reference[static_cast<size_t>(i)]))
                return failure("block " + std::to_string(b) + " (" + std::to_string(n) + " frames) sample " +
                               std::to_string(i) + ": plug-in " + floatText(out_real[static_cast<size_t>(i)]) +
                               ", rule " + floatText(out_reference[static_cast<size_t>(i)]) + "; last text \"" +
                               (texts.empty() ? std::string() : texts.back()) + "\"");
        }
        if (auto calls = compareCalls("block " + std::to_string(b)); !calls) return calls;
        // Unsigned, so passing 2^32 wraps to 0 by definition.
        block_start += static_cast<uint32_t>(n);
        return ::testing::AssertionSuccess();
    }

    Random r;
    uint64_t m_seed;
    ScriptedHost host;
    std::vector<HostCall> reference_log;
    // Built from the log and the host's clock, so both must stay declared above it.
    reference::Envelope reference{reference_log, host.clock};
    ModuleRecord* record = nullptr;
    void* variables[kSlots] = {};
    int32_t block = 64;
    std::vector<float> gate, out_real, out_reference;
    // A deque, because push_back leaves its existing strings in place and the module holds a
    // pointer into one. In a vector, growth would move short strings and leave that pointer
    // dangling.
    std::deque<std::string> texts;
    float last_gate = 0.0f;
    uint32_t block_start = 0;
    bool asleep = false;
    bool honour_sleep = true;
};

int scenarioCount()
{
    const char* text = std::getenv("VELMORA_DIFF_SEEDS");
    // A missing, non-numeric, zero or negative setting falls back to 300.
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 300;
}

}  // namespace

TEST(EnvelopeDifferential, PluginAgreesWithThePlainRule)
{
    std::string error;
    // Loaded once and kept for all scenarios, since each module's code lives in it.
    auto library = modhost::PluginLibrary::load(pluginPath("Velmora"), &error);
    ASSERT_TRUE(library) << error;
    const int scenarios = scenarioCount();
    for (int seed = 0; seed < scenarios; ++seed) {
        Scenario scenario(*library, static_cast<uint64_t>(seed));
        // The first disagreement ends the test and names its seed. Seeds count up from 0, so a
        // larger scenario count repeats the smaller run and then goes on.
        ASSERT_TRUE(scenario.run());
    }
}
