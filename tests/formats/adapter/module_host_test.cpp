// The adapter drives a module as modhost does: for random settings, gates, signals, pin
// changes and host block sizes, its output equals modhost's render of the same input
// sample for sample, with the plug-in linked in rather than loaded; its process call
// allocates nothing, and the caller's floating-point mode survives every call.
#include <gtest/gtest.h>

#include <vector>

#include "biquad/biquad_module.h"
#include "formats/adapter/module_host.h"
#include "framework/plugin_exports.h"
#include "modhost/audio_instance.h"
#include "modhost/sources.h"
#include "platform/fp_mode.h"
#include "support/allocation_counter.h"
#include "support/bits.h"
#include "support/plugin_path.h"
#include "support/random.h"
#include "velmora/dsp/params_text.h"
#include "velmora/editor/node_text.h"
#include "velmora/envelope_module.h"

namespace {

using modhost::PinValue;

// Fills only make_module. Its lambda answers index 0 with the audio type and gives null for every
// other request, so the adapter gets the module class linked into this test while modhostRender
// loads the same plug-in from its library.
adapter::PluginExports velmoraExports()
{
    adapter::PluginExports exports;
    exports.make_module = [](int32_t index, int32_t type, HostCallback callback, void* handle) -> void* {
        return index == 0 && type == MakeAudioModule ? se::makeAudioModuleOf<velmora::Module>(callback, handle)
                                                     : nullptr;
    };
    return exports;
}

// The filter belongs to the older framework generation, so it fills legacy_main, which takes the
// host callback alone, and leaves make_module as it was.
adapter::PluginExports filterExports()
{
    adapter::PluginExports exports;
    exports.legacy_main = [](HostCallback callback) { return se::makeLegacyModule<biquad::Module>(callback); };
    return exports;
}

// One pin change at a frame: a number, or a text.
struct Change {
    // The change takes effect before the sample at this frame is rendered. Frame 0 stands for the
    // values set before rendering starts.
    int64_t frame;
    int pin;
    // The pin's declared type decides which member counts: a text pin reads `text`, other pins
    // read `number`, and a change aimed at an audio pin is dropped by both renders.
    float number;
    std::string text;
};

// One test case, rendered twice: modhostRender finds the plug-in by `library`, adapterRender
// through `exports`. Both must name the same module or the comparison means nothing.
struct Scenario {
    std::string library;
    adapter::PluginExports exports;
    float rate;
    int64_t frames;
    // Must be in ascending frame order. adapterRender walks the list with one index and takes the
    // distance to the next change as a block length, which an earlier frame would make negative.
    std::vector<Change> changes;                      // frame 0 first: the starting values
    struct Input {
        int pin;
        std::vector<float> samples;
        bool held;  // modhost feeds it as held values with edges, as a gate or a knob arrives; else as a stream
    };
    // Each vector needs `frames` samples, because adapterRender hands out pointers into it up to
    // that length. An audio input with no entry here is fed zeros.
    std::vector<Input> inputs;
    // Economy designs a streaming control once per module block: its samples depend on
    // where the blocks start, so the host's blocks must be modhost's.
    int32_t fixed_block = 0;
    std::vector<int> always_streaming = {};  // inputs the adapter reports as streaming throughout
};

// modhost's render of the scenario: the first audio output.
std::vector<float> modhostRender(const Scenario& s, int32_t block)
{
    std::string error;
    auto library = modhost::PluginLibrary::load(pluginPath(s.library), &error);
    EXPECT_TRUE(library) << error;
    auto host = modhost::createAudioHost(*library, &error);
    EXPECT_TRUE(host) << error;
    host->setSampleRate(s.rate);
    host->setBlockSize(block);
    for (const Change& c : s.changes) {
        const modhost::PinInfo& info = host->pins()[static_cast<size_t>(c.pin)];
        PinValue value;
        // The pin's type picks the member of the value to fill, so an enum pin given 3.0 gets the
        // integer 3.
        if (info.data_type == PinText) value.text = c.text;
        else if (info.data_type == PinFloat || info.data_type == PinAudio) value.real = c.number;
        else value.integer = static_cast<int32_t>(c.number);
        if (info.data_type == PinAudio) continue;  // audio inputs come from their sources
        if (c.frame == 0) host->setPinValue(c.pin, value);
        else host->schedulePinValue(c.frame, c.pin, value);
    }
    // A held input is reduced to its first sample plus a list of the frames where the value
    // differs from the one before. Samples 0, 0, 1, 1, 0 become a start of 0 with edges (2, 1) and
    // (4, 0). The first sample is read unconditionally, so the vector must not be empty.
    for (const auto& [pin, samples, held] : s.inputs) {
        if (held) {
            std::vector<std::pair<int64_t, float>> edges;
            for (size_t i = 1; i < samples.size(); ++i)
                if (samples[i] != samples[i - 1]) edges.emplace_back(static_cast<int64_t>(i), samples[i]);
            host->setSource(pin, modhost::makeEdges(samples[0], edges));
        } else {
            host->setSource(pin, modhost::makeSamples(samples));
        }
    }
    host->run(s.frames);
    // The lowest-placed audio output wins. adapterRender returns its outputs[0], which is the same
    // pin, so the two results can be compared.
    int out = -1;
    for (const auto& pin : host->pins())
        if (pin.data_type == PinAudio && pin.direction == PinOutput && out < 0) out = pin.declared;
    return host->output(out);
}

// The adapter's output for the same scenario, in host blocks of random sizes split at
// every change; `allocations` counts what its process calls allocated outside the module's
// own code.
std::vector<float> adapterRender(const Scenario& s, modhost::Random& random, int32_t max_block, long* allocations)
{
    adapter::ModuleHost host(s.exports);
    EXPECT_TRUE(host.valid());
    // Sends a change by the pin's type. A refused text fails the test here, before it could show
    // up as a puzzling difference in samples.
    auto apply = [&](const Change& c) {
        const PinProperties* pin = host.pin(c.pin);
        if (pin->data_type == PinText) EXPECT_TRUE(host.setText(c.pin, c.text));
        else if (pin->data_type != PinAudio) host.setValue(c.pin, c.number);
    };
    for (int pin : s.always_streaming) host.setAlwaysStreaming(pin);
    // The starting values go in before activate, just as modhostRender sets its own before run.
    // `next` then rests on the first change that falls inside the render.
    size_t next = 0;
    while (next < s.changes.size() && s.changes[next].frame == 0) apply(s.changes[next++]);
    // The size given to activate must cover the blocks sent below: with a drawn maximum of 1 and a
    // fixed block of 256, it becomes 256.
    if (s.fixed_block) max_block = std::max(max_block, s.fixed_block);
    EXPECT_TRUE(host.activate(s.rate, max_block));

    // process takes its inputs and outputs as two separate arrays with one entry per audio pin, so
    // the two directions are counted apart and other pins are passed over.
    int input_count = 0, output_count = 0;
    for (int n = 0; n < host.pinCount(); ++n) {
        if (host.pin(n)->data_type != PinAudio) continue;
        (host.pin(n)->direction == PinOutput ? output_count : input_count)++;
    }
    std::vector<std::vector<float>> inputs(static_cast<size_t>(input_count), std::vector<float>(s.frames, 0.0f));
    {
        // k is a pin's place among the audio inputs, not its pin number. It advances for inputs
        // the scenario leaves out too, so that later ones keep their places.
        int k = 0;
        for (int n = 0; n < host.pinCount(); ++n) {
            if (host.pin(n)->data_type != PinAudio || host.pin(n)->direction == PinOutput) continue;
            for (const auto& [pin, samples, held] : s.inputs)
                if (pin == n) inputs[static_cast<size_t>(k)] = samples;
            ++k;
        }
    }
    std::vector<std::vector<float>> outputs(static_cast<size_t>(output_count), std::vector<float>(s.frames));
    std::vector<const float*> in(inputs.size());
    std::vector<float*> out(outputs.size());
    int64_t done = 0;
    while (done < s.frames) {
        // A fixed block sets the length outright; otherwise it is drawn afresh for each call, down
        // to a single frame.
        int64_t n = s.fixed_block ? s.fixed_block : 1 + random.below(static_cast<int32_t>(max_block));
        n = std::min<int64_t>(n, s.frames - done);
        // The block ends where the next change falls, so the change is applied between two calls.
        // With 700 frames drawn at frame 0 and a change at 450, this call renders 450. Changes due
        // at `done` have already been applied, so the length stays above zero.
        if (next < s.changes.size()) n = std::min(n, s.changes[next].frame - done);
        for (size_t k = 0; k < in.size(); ++k) in[k] = inputs[k].data() + done;
        for (size_t k = 0; k < out.size(); ++k) out[k] = outputs[k].data() + done;
        // Counting starts after the pointers are set up and stops before the changes are applied,
        // so neither this loop's own work nor setText is charged to process.
        test_support::AllocationCount count(adapter::ModuleHost::insideModule);
        host.process(in.data(), out.data(), static_cast<uint32_t>(n));
        *allocations += count.stop();
        done += n;
        while (next < s.changes.size() && s.changes[next].frame == done) apply(s.changes[next++]);
    }
    return outputs[0];
}

// A gate of random edges: mostly long notes, sometimes a flutter of short ones.
std::vector<float> randomGate(modhost::Random& random, int64_t frames)
{
    // The gate starts at zero and flips between zero and a positive level after each hold, so
    // every hold boundary is a real edge.
    std::vector<float> gate(static_cast<size_t>(frames), 0.0f);
    float level = 0.0f;
    for (int64_t i = 0; i < frames;) {
        // The short holds put several edges within one block and cut stages off early. The long
        // ones, 200 frames or more, leave stages time to run.
        const int64_t hold = random.chance(5) ? 1 + random.below(40) : 200 + random.below(6000);
        for (int64_t j = i; j < std::min(frames, i + hold); ++j) gate[static_cast<size_t>(j)] = level;
        i += hold;
        level = level == 0.0f ? (random.chance(4) ? 0.5f : 1.0f) : 0.0f;
    }
    return gate;
}

// The first coordinate is a running sum starting at 0, so the nodes come out in order. The second
// is drawn separately for each node.
std::string randomNodes(modhost::Random& random)
{
    std::string text;
    double x = 0.0;
    for (int k = 0; k < velmora::kNodes; ++k) {
        char group[64];
        std::snprintf(group, sizeof group, "(%.5f,%.5f)", x, random.unit() * 10.0);
        text += group;
        x += random.unit() * 3.0;
    }
    return text;
}

Scenario velmoraScenario(modhost::Random& random, bool held)
{
    // The draws inside the braces happen left to right, as the language guarantees for a braced
    // list, so a given seed yields the same rate and length everywhere.
    Scenario s{"Velmora", velmoraExports(), random.chance(2) ? 44100.0f : 48000.0f, 30000 + random.below(40000), {}, {}};
    std::array<velmora::EnvelopeNode, velmora::kNodes> nodes{};
    // Going through the text rounds the nodes to five decimals, and every parameter text below is
    // written from these rounded nodes.
    velmora::readNodeText(randomNodes(random), nodes);
    const int end = static_cast<int>(random.below(8));
    // `end` is drawn from 0 to 7, so 8 lies past any stage it can name. Otherwise the sustain
    // stage is at or before the end stage.
    const int sustain = random.chance(3) ? 8 : static_cast<int>(random.below(static_cast<int32_t>(end + 1)));
    // The text is written for a given sample rate, so it must be the rate both hosts are set to.
    s.changes.push_back({0, velmora::kPinEnvParams, 0, velmora::writeParamsText(nodes, end, s.rate)});
    s.changes.push_back({0, velmora::kPinSustainSeg, static_cast<float>(sustain), {}});
    s.changes.push_back({0, velmora::kPinEndSeg, static_cast<float>(end), {}});
    s.changes.push_back({0, velmora::kPinInvert, static_cast<float>(random.below(2)), {}});
    s.changes.push_back({0, velmora::kPinAmpMod, static_cast<float>(random.below(2)), {}});
    // Later changes, at frames both sides see.
    for (int k = 0; k < 3; ++k) {
        // The frame is at least 1, which keeps a later change from joining the starting values,
        // and below the scenario's length, so it does take effect.
        const int64_t frame = 1 + random.below(static_cast<int32_t>(s.frames - 1));
        if (random.chance(2))
            s.changes.push_back({frame, velmora::kPinInvert, static_cast<float>(random.below(2)), {}});
        else
            s.changes.push_back({frame, velmora::kPinEnvParams, 0,
                                 velmora::writeParamsText(nodes, static_cast<int>(random.below(8)), s.rate)});
    }
    // The sort has to be stable: changes that share a frame keep the order they were added in, and
    // both renders apply them in that order.
    std::stable_sort(s.changes.begin(), s.changes.end(), [](const Change& a, const Change& b) { return a.frame < b.frame; });
    s.inputs.push_back({velmora::kPinGate, randomGate(random, s.frames), held});
    return s;
}

Scenario filterScenario(modhost::Random& random)
{
    Scenario s{"Module", filterExports(), random.chance(2) ? 44100.0f : 48000.0f, 20000 + random.below(20000), {}, {}};
    // Sets the input mode and also the range of all three controls below: 0 to 10 each in this
    // mode, otherwise a separate range for each control.
    const bool volts = random.chance(3);
    const bool economy = random.chance(2);
    s.changes.push_back({0, biquad::kPinFilterType, static_cast<float>(random.below(7)), {}});
    s.changes.push_back({0, biquad::kPinInputMode, volts ? 1.0f : 0.0f, {}});
    s.changes.push_back({0, biquad::kPinQuality, economy ? 0.0f : 1.0f, {}});
    // The frame is a multiple of 256, so a scenario with fixed blocks of 256 is not cut in the
    // middle of one. The largest, 256 * 40 = 10240, is still inside the shortest render.
    s.changes.push_back({static_cast<int64_t>(256 * (1 + random.below(40))), biquad::kPinFilterType,
                         static_cast<float>(random.below(7)), {}});
    std::vector<float> signal(static_cast<size_t>(s.frames));
    for (float& x : signal) x = static_cast<float>(random.unit() * 2.0 - 1.0);
    s.inputs.push_back({biquad::kPinInput, signal, false});
    // Held control values with a few steps, and now and then a swept one that streams.
    auto control = [&](int pin, float low, float high) {
        std::vector<float> v(static_cast<size_t>(s.frames));
        float value = low + static_cast<float>(random.unit()) * (high - low);
        const bool sweep = random.chance(3);
        for (int64_t i = 0; i < s.frames; ++i) {
            // A sweep climbs in a straight line from low towards high: for 40 to 12000 over 20000
            // frames, frame 10000 gets 40 + 11960 * 0.5 = 6020.
            if (sweep) value = low + (high - low) * static_cast<float>(i) / static_cast<float>(s.frames);
            else if (random.chance(4000)) value = low + static_cast<float>(random.unit()) * (high - low);
            v[static_cast<size_t>(i)] = value;
        }
        s.inputs.push_back({pin, v, !sweep});
        // One swept control in economy is enough to fix the blocks for the whole scenario. Held
        // controls, or a sweep in the other quality, leave them random.
        if (sweep && economy) s.fixed_block = 256;
    };
    control(biquad::kPinCenterFreq, volts ? 0.0f : 40.0f, volts ? 10.0f : 12000.0f);
    control(biquad::kPinBandwidth, volts ? 0.0f : 0.1f, volts ? 10.0f : 4.0f);
    control(biquad::kPinGain, volts ? 0.0f : -20.0f, volts ? 10.0f : 20.0f);
    return s;
}

// Compares bit patterns, so -0 and +0 count as different and a NaN matches only the same NaN. A
// failed assertion leaves just this helper: one trial reports its first differing frame and the
// next trial still runs.
void expectSame(const std::vector<float>& want, const std::vector<float>& got, const char* what, int trial)
{
    ASSERT_EQ(want.size(), got.size()) << what << " trial " << trial;
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(test_support::bits(want[i]), test_support::bits(got[i]))
            << what << " trial " << trial << " frame " << i << ": modhost " << want[i] << ", adapter " << got[i];
    }
}

TEST(ModuleHost, VelmoraPlaysAsModhostRendersItWhateverTheHostBlocks)
{
    // The fixed seed repeats the same trials on every run. adapterRender draws its block sizes
    // from this generator too, so an added draw anywhere shifts all later trials.
    modhost::Random random(20261224);
    for (int trial = 0; trial < 12; ++trial) {
        // Even trials feed modhost the gate as edges, odd ones as a stream. The adapter gets plain
        // samples both times and must match either way.
        const Scenario s = velmoraScenario(random, trial % 2 == 0);
        // Trials 0, 3, 6 and 9 stay well under modhost's block of 256; the others may go far above
        // it.
        const int32_t max_block = trial % 3 == 0 ? 64 : 1 + static_cast<int32_t>(random.below(3000));
        long allocations = 0;
        const auto want = modhostRender(s, 256);
        expectSame(want, adapterRender(s, random, max_block, &allocations), "Velmora", trial);
        EXPECT_EQ(allocations, 0) << "trial " << trial;
    }
}

TEST(ModuleHost, TheFilterPlaysAsModhostRendersItWhateverTheHostBlocks)
{
    modhost::Random random(7);
    int fixed = 0;
    for (int trial = 0; trial < 16; ++trial) {
        const Scenario s = filterScenario(random);
        const int32_t max_block = 1 + static_cast<int32_t>(random.below(2048));
        long allocations = 0;
        // The older generation splits a block at its events itself: the block size is the
        // host's choice and the samples do not depend on it.
        const auto want = modhostRender(s, 256);
        expectSame(want, adapterRender(s, random, max_block, &allocations), "filter", trial);
        fixed += s.fixed_block != 0;
        EXPECT_EQ(allocations, 0) << "trial " << trial;
    }
    // At most 11 of the 16 trials may have fixed blocks, so at least 5 really test random
    // splitting. Without this check, a different seed could quietly empty the test of its purpose.
    EXPECT_LT(fixed, 12) << "most trials must split the host's blocks at random";
}

// A square wave holds each level for 1000 frames: left to the adapter's edge reports, the
// filter would take it for a held input and write silence, as it does for any input
// that does not stream. Marked as a signal, it is filtered as the stream it is.
TEST(ModuleHost, ASignalMarkedAsStreamingIsFilteredThroughItsFlatStretches)
{
    modhost::Random random(3);
    Scenario s{"Module", filterExports(), 48000.0f, 24000, {}, {}};
    s.changes.push_back({0, biquad::kPinFilterType, 0.0f, {}});
    std::vector<float> square(24000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 1000) % 2 ? -0.5f : 0.5f;
    s.inputs.push_back({biquad::kPinInput, square, false});
    s.inputs.push_back({biquad::kPinCenterFreq, std::vector<float>(24000, 100.0f), true});
    s.inputs.push_back({biquad::kPinBandwidth, std::vector<float>(24000, 0.3f), true});
    long allocations = 0;
    // The first render leaves the input unmarked and shows the effect of that: more than 20000 of
    // the 24000 samples are exactly zero.
    const auto held = adapterRender(s, random, 512, &allocations);
    EXPECT_GT(std::count(held.begin(), held.end(), 0.0f), 20000) << "a held input is no signal to the filter";
    // Only adapterRender reads this list. modhostRender already streams the input because its
    // `held` is false.
    s.always_streaming = {biquad::kPinInput};
    const auto want = modhostRender(s, 256);
    // Makes sure the reference is audible, since two silent renders would also compare equal.
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](float x) { return x > 0.4f; }));
    expectSame(want, adapterRender(s, random, 512, &allocations), "square", 0);
}

TEST(ModuleHost, EachCallLeavesTheCallersFloatingPointModeAsItFoundIt)
{
    for (const adapter::PluginExports& exports : {velmoraExports(), filterExports()}) {
        const platform::ControlWord before = platform::readControlWord();
        platform::ControlWord mode = before;
        // Bits 13 and 14 of the SSE control word hold the rounding mode. The usual 0x1F80 becomes
        // 0x3F80. Rounding down is neither the default nor truncation, so a call that left either
        // of those behind is noticed.
        mode.sse = static_cast<uint16_t>((mode.sse & ~0x6000) | 0x2000);  // round down
        platform::writeControlWord(mode);
        {
            // The inner scope destroys the host before the last comparison, so its destructor is
            // held to the same rule as the calls.
            adapter::ModuleHost host(exports);
            ASSERT_TRUE(host.valid());
            EXPECT_EQ(platform::readControlWord(), mode);
            ASSERT_TRUE(host.activate(48000.0f, 512));
            EXPECT_EQ(platform::readControlWord(), mode);
            std::vector<float> in(512, 0.25f), out(512);
            // All input slots share one buffer and all output slots another, so the same call
            // serves both modules although their audio pins differ.
            std::vector<const float*> ins(16, in.data());
            std::vector<float*> outs(4, out.data());
            host.process(ins.data(), outs.data(), 512);
            EXPECT_EQ(platform::readControlWord(), mode);
        }
        EXPECT_EQ(platform::readControlWord(), mode);
        platform::writeControlWord(before);
    }
}

TEST(ModuleHost, RefusesTextsPastItsCapacityAndValuesOfTheWrongKind)
{
    adapter::ModuleHost host(velmoraExports());
    ASSERT_TRUE(host.valid());
    // The capacity itself is already too long; one character less is the longest text accepted.
    // Only the length matters here, as a run of 1s is no sensible parameter text.
    EXPECT_FALSE(host.setText(velmora::kPinEnvParams, std::string(adapter::ModuleHost::kTextCapacity, '1')));
    EXPECT_TRUE(host.setText(velmora::kPinEnvParams, std::string(adapter::ModuleHost::kTextCapacity - 1, '1')));
    // A text is refused by a pin of another type, and by a pin number that does not exist.
    EXPECT_FALSE(host.setText(velmora::kPinSustainSeg, "3"));
    EXPECT_FALSE(host.setText(999, "3"));
    host.setValue(velmora::kPinSustainSeg, 1e9f);  // held to what a 16-bit pin can take
    EXPECT_EQ(host.value(velmora::kPinSustainSeg), 32767.0f);
    // NaN has no integer value, and converting it would be undefined in C++, so the pin is
    // expected to read 0.
    host.setValue(velmora::kPinSustainSeg, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(host.value(velmora::kPinSustainSeg), 0.0f);
    host.setValue(-1, 1.0f);
    EXPECT_EQ(host.pin(host.pinCount()), nullptr);
}

TEST(ModuleHost, ASilentEnvelopeSleepsUntilItsGateRises)
{
    adapter::ModuleHost host(velmoraExports());
    ASSERT_TRUE(host.valid());
    // One stage up in 100 samples, then the end.
    ASSERT_TRUE(host.setText(velmora::kPinEnvParams, "1.,0.01,1.,0,1.,0,1.,0,1.,0,1.,0,1.,0,1.,0,"));
    host.setValue(velmora::kPinEndSeg, 0);
    host.setValue(velmora::kPinSustainSeg, 8);
    ASSERT_TRUE(host.activate(48000.0f, 256));
    // The output starts at -1, so a zero found later was written by the host and not left over
    // from the setup.
    std::vector<float> gate(4096, 0.0f), out(4096, -1.0f);
    const float* in[] = {gate.data()};
    float* outs[] = {out.data()};
    host.process(in, outs, 1024);
    ASSERT_TRUE(host.asleep());
    // The count is taken once the module is asleep. An unchanged count after the next call shows
    // that the host filled the output without running the module.
    const uint64_t calls = host.processCalls();
    host.process(in, outs, 1024);
    EXPECT_EQ(host.processCalls(), calls) << "a sleeping module is not called";
    EXPECT_EQ(out[1023], 0.0f) << "its output holds";
    // process reads the buffers from their start on each call, so the edge lies at frame 100 of
    // the next call. Frame 99 must still be silent, and frame 150 is fifty samples into the
    // hundred-sample rise.
    std::fill(gate.begin() + 100, gate.end(), 1.0f);
    host.process(in, outs, 1024);
    EXPECT_GT(host.processCalls(), calls);
    EXPECT_EQ(out[99], 0.0f);
    EXPECT_GT(out[150], 0.0f) << "the rising gate wakes it at its frame";
}

}  // namespace
