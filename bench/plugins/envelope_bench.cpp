// Time per sample of the envelope routines, each beside the same workload through the
// rule of one sample alone (what the fast layer buys), the host's cost per block, and
// the serial-add chain: a running stage done one float add after another.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "modhost/library.h"
#include "modhost/module_instance.h"
#include "support/bits.h"
#include "support/scripted_host.h"
#include "velmora/dsp/envelope_generator.h"
#include "velmora/pins.h"

namespace {

constexpr int32_t kBlock = 1024;

// Every envelope row runs one stated workload: the same blocks from the same state on
// every iteration, so that what a row measures does not depend on how many iterations
// the library chose to run.
struct Workload {
    const char* params;  // the parameter text
    int16_t sustain_stage;
    int16_t end_stage;
    int32_t blocks;      // of kBlock samples, per iteration
    float first_gate;    // the gate's first sample in an iteration
    float gate;          // every other sample
};

// A rising stage: stage 0 from 0 towards 1 at 1e-5 a sample, 64 blocks (0 to about 0.656).
// The iteration's first sample releases into the flat end stage at 0, which stops the
// envelope; the second starts it again from 0.
constexpr Workload kRising{"1.,1.e-005,0.,0,", velmora::kNoSustain, 1, 64, 0.0f, 1.0f};
// A falling stage: a flat stage 0 starts it at 1, stage 1 falls towards 0 at 1e-5 a
// sample, 64 blocks (1 to about 0.344). The first sample releases into the flat end stage 2.
constexpr Workload kFalling{"1.,0,0.,-1.e-005,1.,0,", velmora::kNoSustain, 2, 64, 0.0f, 1.0f};
// Idle: the envelope ended long ago and the gate stays at 0, 64 blocks.
constexpr Workload kIdleLow{"1.,0.25,", velmora::kNoSustain, 0, 64, 0.0f, 0.0f};
// Idle with the gate held high after the envelope ran to its end, 64 blocks.
constexpr Workload kIdleHigh{"1.,0.25,", velmora::kNoSustain, 0, 64, 1.0f, 1.0f};

constexpr double samplesOf(const Workload& w) { return double{kBlock} * w.blocks; }

uint32_t lastBits(const std::vector<float>& out) { return test_support::bits(out.back()); }

// Runs the workload once an iteration, and stops the row if an iteration ends anywhere
// but where the first did: the workload would have drifted with the iteration count.
template <typename Runner>
void runWorkload(benchmark::State& state, Runner& r)
{
    for (auto _ : state) {
        if (r.iteration() != r.settled) {
            state.SkipWithError("the workload drifted between iterations");
            break;
        }
    }
}

// Shown by the library as "<n>ns" etc.: seconds per sample.
benchmark::Counter timePerSample(double samples)
{
    return benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The routines driven straight through the record, so that their own cost is what is
// measured; the scripted host keeps no log.
struct Routine {
    std::unique_ptr<modhost::PluginLibrary> library;
    test_support::ScriptedHost host;
    ModuleRecord* record = nullptr;
    std::array<void*, velmora::kPinCount> variables{};
    const Workload& workload;

    explicit Routine(const Workload& w) : workload(w)
    {
        using namespace velmora;
        std::string error;
        library = modhost::PluginLibrary::load(VELMORA_PATH, &error);
        if (!library) throw std::runtime_error(error);
        host.log = false;
        host.pin_count = kPinEnvParams + 1;
        host.buffers.assign(static_cast<size_t>(host.pin_count), std::vector<float>(kBlock, 0.0f));
        record = static_cast<ModuleRecord*>(library->makeModule()(0, MakeAudioModule, test_support::ScriptedHost::callback, nullptr));
        for (int32_t n = 0; n < kPinCount; ++n) {
            PinProperties p;
            std::memset(&p, 0, sizeof p);
            record->dispatcher(record, AudioPinProperties, n, 0, &p, 0.0f);
            variables[static_cast<size_t>(n)] = p.variable;
        }
        *static_cast<float**>(variables[kPinGate]) = gate();
        *static_cast<float**>(variables[kPinEnvelopeOut]) = host.buffers[kPinEnvelopeOut].data();
        record->dispatcher(record, AudioOpen, 0, 0, nullptr, 0.0f);
        *static_cast<int16_t*>(variables[kPinSustainSeg]) = w.sustain_stage;
        *static_cast<int16_t*>(variables[kPinEndSeg]) = w.end_stage;
        *static_cast<const char**>(variables[kPinEnvParams]) = w.params;
        status(kPinEnvParams, PinChangedOnce);
        status(kPinGate, PinStreaming);
        // Two iterations' worth first: an idle workload is idle from here on.
        iteration();
        settled = iteration();
    }
    ~Routine() { record->dispatcher(record, AudioClose, 0, 0, nullptr, 0.0f); }

    void status(int32_t slot, int32_t value)
    {
        SeEvent e{static_cast<int32_t>(host.clock), SeEventPinStatus, value, 0, reinterpret_cast<void*>(static_cast<intptr_t>(slot))};
        record->event(record->object, &e);
    }
    // Answers the bits of the iteration's last output sample.
    uint32_t iteration()
    {
        float* g = gate();
        std::fill(g, g + kBlock, workload.gate);
        g[0] = workload.first_gate;
        for (int32_t b = 0; b < workload.blocks; ++b) {
            record->process(record->object, 0, kBlock);
            host.clock += kBlock;
            g[0] = workload.gate;
            benchmark::ClobberMemory();
        }
        return lastBits(host.buffers[velmora::kPinEnvelopeOut]);
    }
    float* gate() { return host.buffers[velmora::kPinGate].data(); }
    uint32_t settled = 0;  // what every iteration ends on
};

void BM_EnvelopeRunning(benchmark::State& state, const Workload& w)
{
    Routine r(w);
    runWorkload(state, r);
    state.counters["per_sample"] = timePerSample(samplesOf(w));
}
BENCHMARK_CAPTURE(BM_EnvelopeRunning, rising, kRising);
BENCHMARK_CAPTURE(BM_EnvelopeRunning, falling, kFalling);

// The generator linked in and driven one step a sample, with no fast layer and no host:
// the same workload as the routine.
struct RuleOnly {
    velmora::EnvelopeGenerator envelope{};
    std::vector<float> gate = std::vector<float>(kBlock, 0.0f);
    std::vector<float> out = std::vector<float>(kBlock, 0.0f);
    const Workload& workload;

    explicit RuleOnly(const Workload& w) : workload(w)
    {
        velmora::readParamsText(w.params, envelope.tables);
        envelope.sustain_stage = w.sustain_stage;
        envelope.end_stage = w.end_stage;
        iteration();
        settled = iteration();
    }
    uint32_t iteration()
    {
        std::fill(gate.begin(), gate.end(), workload.gate);
        gate[0] = workload.first_gate;
        for (int32_t b = 0; b < workload.blocks; ++b) {
            for (int32_t k = 0; k < kBlock; ++k)
                out[static_cast<size_t>(k)] = envelope.step(gate[static_cast<size_t>(k)], kBlock).out;
            gate[0] = workload.gate;
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        return lastBits(out);
    }
    uint32_t settled = 0;
};


void BM_EnvelopeRunningRuleOnly(benchmark::State& state, const Workload& w)
{
    RuleOnly r(w);
    runWorkload(state, r);
    state.counters["per_sample"] = timePerSample(samplesOf(w));
}
BENCHMARK_CAPTURE(BM_EnvelopeRunningRuleOnly, rising, kRising);
BENCHMARK_CAPTURE(BM_EnvelopeRunningRuleOnly, falling, kFalling);

// Idle: the module's idle routine on every block, which also reports the output
// unchanged and asks for sleep (the scripted host lets it go on).
void BM_EnvelopeIdle(benchmark::State& state, const Workload& w)
{
    Routine r(w);
    runWorkload(state, r);
    state.counters["per_sample"] = timePerSample(samplesOf(w));
}
BENCHMARK_CAPTURE(BM_EnvelopeIdle, gate_low, kIdleLow);
BENCHMARK_CAPTURE(BM_EnvelopeIdle, gate_high, kIdleHigh);

void BM_EnvelopeIdleRuleOnly(benchmark::State& state, const Workload& w)
{
    RuleOnly r(w);
    runWorkload(state, r);
    state.counters["per_sample"] = timePerSample(samplesOf(w));
}
BENCHMARK_CAPTURE(BM_EnvelopeIdleRuleOnly, gate_low, kIdleLow);
BENCHMARK_CAPTURE(BM_EnvelopeIdleRuleOnly, gate_high, kIdleHigh);

// Through the substitute host, 43 blocks of 1024 per iteration: source fill, stretches,
// events, output collection. The gate is a note every 43 blocks (44032 samples, 1 s at
// 44.1 kHz), high for half of it, so every iteration runs, sleeps and wakes the module
// the same way: attack 100 ms, decay 400 ms to a sustain of 0.5, release 200 ms.
void BM_HostBlock(benchmark::State& state)
{
    constexpr int32_t kBlocks = 43;
    constexpr int64_t kPeriod = int64_t{kBlock} * kBlocks;
    std::string error;
    auto library = modhost::PluginLibrary::load(VELMORA_PATH, &error);
    auto module = modhost::ModuleInstance::create(*library, &error);
    module->setBlockSize(kBlock);
    module->open();
    auto set = [&](const char* name, const char* text) {
        const int pin = module->findPin(name);
        module->setPinValue(pin, *modhost::parsePinValue(module->pins()[static_cast<size_t>(pin)], text, nullptr));
    };
    set("EnvParams", "1.,2.267574e-004,0.5,-2.834467e-005,0.,-5.668934e-005,");
    set("Sustain Seg", "1");
    set("End Seg", "2");
    std::vector<std::pair<int64_t, float>> notes;
    for (int64_t t = 441; t < int64_t{1} << 31; t += kPeriod) {
        notes.emplace_back(t, 1.0f);
        notes.emplace_back(t + kPeriod / 2, 0.0f);
    }
    module->setSource(module->findPin("Gate"), modhost::makeEdges(0.0f, std::move(notes)));
    for (auto _ : state) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            module->run(kBlock);
            module->clearOutputs();
        }
    }
    state.counters["per_block"] = timePerSample(kBlocks);
    state.counters["per_sample"] = timePerSample(double{kPeriod});
}
BENCHMARK(BM_HostBlock);

// The floor of a running stage done one sample after another: a level and a fixed rate
// added serially, 64 blocks from 0 at 1e-5 a sample on every iteration, as kRising.
void BM_FloorSerialAdd(benchmark::State& state)
{
    std::vector<float> out(kBlock);
    float rate = 1e-5f;
    benchmark::DoNotOptimize(rate);
    for (auto _ : state) {
        float level = 0.0f;
        for (int32_t b = 0; b < kRising.blocks; ++b) {
            for (int32_t i = 0; i < kBlock; ++i) {
                out[static_cast<size_t>(i)] = level;
                level += rate;
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.counters["per_sample"] = timePerSample(samplesOf(kRising));
}
BENCHMARK(BM_FloorSerialAdd);

}  // namespace

BENCHMARK_MAIN();
