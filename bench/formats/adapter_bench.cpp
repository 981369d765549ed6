// What the DAW adapter costs: each workload through the module's own calls (driven
// straight through its record) beside the same workload through adapter::ModuleHost,
// which copies the host's buffers in and out, watches the inputs for edges and keeps the
// caller's floating-point mode around every call.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "biquad/biquad_module.h"
#include "formats/adapter/module_host.h"
#include "framework/plugin_exports.h"
#include "support/scripted_host.h"
#include "velmora/dsp/stage_index.h"
#include "velmora/envelope_module.h"
#include "velmora/pins.h"

namespace {

// Buffers are allocated at this length and each process call covers all of it, so the two sides of
// a comparison work in equal blocks.
constexpr int32_t kBlock = 1024;
// The envelope's workload, fixed per iteration so that no row depends on how many
// iterations ran: a rising stage from 0 towards 1 at 1e-5 a sample for 64 blocks. The
// iteration's first sample releases into the flat end stage at 0 and the second starts
// the envelope again from 0.
const char* const kRising = "1.,1.e-005,0.,0,";
// 64 blocks of 1024 are 65536 samples, which at 1e-5 each bring the level to about 0.656. The
// stage stays short of its target of 1, so an iteration never reaches the stage after it.
constexpr int32_t kBlocks = 64;

benchmark::Counter timePerSample(double samples)
{
    return benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Velmora driven through its record alone, told of the gate what the adapter tells it:
// streaming through the block with the release, held from the next.
struct EnvelopeAlone {
    test_support::ScriptedHost host;
    ModuleRecord* record = nullptr;
    std::array<void*, velmora::kPinCount> variables{};

    EnvelopeAlone()
    {
        using namespace velmora;
        host.log = false;
        host.pin_count = kPinEnvParams + 1;
        // Filled with 1 because iteration() writes only the gate's first sample and relies on the
        // rest being high already.
        host.buffers.assign(static_cast<size_t>(host.pin_count), std::vector<float>(kBlock, 1.0f));
        record = static_cast<ModuleRecord*>(se::makeAudioModuleOf<Module>(test_support::ScriptedHost::callback, nullptr));
        // The module reports where it keeps each pin's variable. The addresses are kept by pin
        // number, so that buffers and control values can be written straight into the module.
        for (int32_t n = 0; n < kPinCount; ++n) {
            PinProperties p;
            std::memset(&p, 0, sizeof p);
            record->dispatcher(record, AudioPinProperties, n, 0, &p, 0.0f);
            variables[static_cast<size_t>(n)] = p.variable;
        }
        *static_cast<float**>(variables[kPinGate]) = host.buffers[kPinGate].data();
        *static_cast<float**>(variables[kPinEnvelopeOut]) = host.buffers[kPinEnvelopeOut].data();
        // Order matters here: buffer pointers go in before the open call, and the control values
        // are written before the status events that announce them.
        record->dispatcher(record, AudioOpen, 0, 0, nullptr, 0.0f);
        *static_cast<int16_t*>(variables[kPinSustainSeg]) = kNoSustain;
        *static_cast<int16_t*>(variables[kPinEndSeg]) = 1;
        *static_cast<const char**>(variables[kPinEnvParams]) = kRising;
        status(kPinEnvParams, PinChangedOnce);
        status(kPinGate, PinChangedOnce);
    }
    // The host is still alive while the module closes, since members are destroyed only after this
    // body has run.
    ~EnvelopeAlone() { record->dispatcher(record, AudioClose, 0, 0, nullptr, 0.0f); }
    void status(int32_t slot, int32_t value)
    {
        // Stamped with the host's clock, which iteration() moves on after each block, so the
        // change falls on the first sample of the block about to run. The pointer field carries
        // the pin number itself, not an address.
        SeEvent e{static_cast<int32_t>(host.clock), SeEventPinStatus, value, 0,
                  reinterpret_cast<void*>(static_cast<intptr_t>(slot))};
        record->event(record->object, &e);
    }
    void iteration()
    {
        float* gate = host.buffers[velmora::kPinGate].data();
        for (int32_t b = 0; b < kBlocks; ++b) {
            if (b == 0) status(velmora::kPinGate, PinStreaming);
            if (b == 1) status(velmora::kPinGate, PinChangedOnce);
            // Only sample 0 of block 0 is low. Block 1 puts the 1 back, and later blocks rewrite
            // the same value.
            gate[0] = b == 0 ? 0.0f : 1.0f;
            record->process(record->object, 0, kBlock);
            host.clock += kBlock;
        }
    }
};

// Hands the adapter the same linked-in module class that EnvelopeAlone drives, so the two rows
// differ in the host around it and not in the module. A request for another type gets null.
adapter::PluginExports velmoraExports()
{
    adapter::PluginExports exports;
    exports.make_module = [](int32_t, int32_t type, HostCallback callback, void* handle) -> void* {
        return type == MakeAudioModule ? se::makeAudioModuleOf<velmora::Module>(callback, handle) : nullptr;
    };
    return exports;
}

// Sets the same text, stages and gate samples as EnvelopeAlone but sends no status events: the
// adapter has to find the gate's edges in the buffer itself.
struct EnvelopeAdapted {
    adapter::ModuleHost host{velmoraExports()};
    std::vector<float> gate = std::vector<float>(kBlock, 1.0f);
    std::vector<float> out = std::vector<float>(kBlock, 0.0f);

    EnvelopeAdapted()
    {
        host.setText(velmora::kPinEnvParams, kRising);
        host.setValue(velmora::kPinSustainSeg, velmora::kNoSustain);
        host.setValue(velmora::kPinEndSeg, 1);
        host.activate(44100.0f, kBlock);
    }
    void iteration()
    {
        // Only the gate and the envelope output travel as buffers; the text and the stage numbers
        // were set in the constructor.
        const float* in[] = {gate.data()};
        float* outs[] = {out.data()};
        for (int32_t b = 0; b < kBlocks; ++b) {
            gate[0] = b == 0 ? 0.0f : 1.0f;
            host.process(in, outs, kBlock);
        }
    }
};

template <class Envelope>
void envelopeRising(benchmark::State& state)
{
    Envelope r;
    // One unmeasured pass, so that the first measured iteration starts, like those after it, from
    // a partly risen envelope with the gate high.
    r.iteration();
    for (auto _ : state) {
        r.iteration();
        // Makes the compiler assume that memory is read here, so the output writes can't be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = timePerSample(double{kBlock} * kBlocks);
}

void BM_EnvelopeRunningAlone(benchmark::State& state) { envelopeRising<EnvelopeAlone>(state); }
void BM_EnvelopeRunningAdapted(benchmark::State& state) { envelopeRising<EnvelopeAdapted>(state); }
BENCHMARK(BM_EnvelopeRunningAlone);
BENCHMARK(BM_EnvelopeRunningAdapted);

// The filter, Economy, every control held: its own call beside the adapter's.
struct FilterAlone {
    test_support::ScriptedHost host;
    LegacyModuleRecord* record = nullptr;

    FilterAlone()
    {
        using namespace biquad;
        host.log = false;
        host.pin_count = kPinCount;
        host.buffers.assign(kPinCount, std::vector<float>(kBlock, 0.0f));
        // Repeatable test signal between -1 and 1: the remainder runs from 0 to 2002. For i = 1 it
        // is 1910, which gives about 0.908. The adapted row uses the same formula, so both filter
        // the same input.
        for (size_t i = 0; i < kBlock; ++i) host.buffers[kPinInput][i] = (i * 7919 % 2003) / 1001.0f - 1.0f;
        std::fill(host.buffers[kPinCenterFreq].begin(), host.buffers[kPinCenterFreq].end(), 1000.0f);
        std::fill(host.buffers[kPinBandwidth].begin(), host.buffers[kPinBandwidth].end(), 1.0f);
        record = se::makeLegacyModule<Module>(test_support::ScriptedHost::callback);
        for (int32_t i = 0; i < kPinCount; ++i) {
            PinProperties p;
            std::memset(&p, 0, sizeof p);
            record->dispatcher(record, LegacyPinProperties, i, 0, &p, 0.0f);
            // Only audio pins hold a buffer pointer; storing one in another pin's variable would
            // overwrite a value of a different type.
            if (p.data_type == PinAudio) *static_cast<float**>(p.variable) = host.buffers[static_cast<size_t>(i)].data();
        }
        record->dispatcher(record, LegacySetSampleRate, 0, 0, nullptr, 44100.0f);
        record->dispatcher(record, LegacySetBlockSize, 0, kBlock, nullptr, 0.0f);
        record->dispatcher(record, LegacyOpen, 0, 0, nullptr, 0.0f);
        for (int32_t slot = 0; slot < kPinCount; ++slot) {
            // The output is written by the module, so it has no incoming status to announce.
            if (slot == kPinOutput) continue;
            // Just the signal is marked as streaming; the controls are announced once and then
            // hold. The 0 after the status is the event's second value, which leaves the quality
            // pin at 0, the Economy setting.
            SeEvent e{0, SeEventPinStatus, slot == kPinInput ? PinStreaming : PinChangedOnce, 0,
                      reinterpret_cast<void*>(static_cast<intptr_t>(slot))};
            record->dispatcher(record, LegacyQueueEvent, 0, 0, &e, 0.0f);
        }
    }
    ~FilterAlone() { record->dispatcher(record, LegacyClose, 0, 0, nullptr, 0.0f); }
    void block()
    {
        record->process(record, 0, kBlock);
        host.clock += kBlock;
    }
};

void BM_FilterEconomyAlone(benchmark::State& state)
{
    FilterAlone r;
    for (auto _ : state) {
        r.block();
        benchmark::ClobberMemory();
    }
    // An iteration here is a single block, so the count is 1024 and not the envelope's 65536.
    state.counters["per_sample"] = timePerSample(kBlock);
}
BENCHMARK(BM_FilterEconomyAlone);

void BM_FilterEconomyAdapted(benchmark::State& state)
{
    adapter::PluginExports exports;
    // The filter is built through the legacy entry point, where the envelope uses make_module.
    exports.legacy_main = [](HostCallback callback) { return se::makeLegacyModule<biquad::Module>(callback); };
    adapter::ModuleHost host(exports);
    host.setValue(biquad::kPinCenterFreq, 1000.0f);
    host.setValue(biquad::kPinBandwidth, 1.0f);
    host.activate(44100.0f, kBlock);
    std::vector<float> input(kBlock), out(kBlock);
    for (size_t i = 0; i < kBlock; ++i) input[i] = (i * 7919 % 2003) / 1001.0f - 1.0f;
    // The signal and eight silent modulation ports, as a DAW hands them over.
    std::vector<float> silence(kBlock, 0.0f);
    const float* in[9] = {input.data()};
    // The eight ports can share one buffer because the inputs are passed as const.
    for (int k = 1; k < 9; ++k) in[k] = silence.data();
    float* outs[] = {out.data()};
    for (auto _ : state) {
        host.process(in, outs, kBlock);
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = timePerSample(kBlock);
}
BENCHMARK(BM_FilterEconomyAdapted);

}  // namespace

BENCHMARK_MAIN();
