// Time per sample of the envelope routines, each beside the same workload through the
// rule of one sample alone (what the fast layer buys), the host's cost per block, and
// the floor: the serial add that any envelope generator must do per sample.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "envelope_generator.h"
#include "modhost/library.h"
#include "modhost/module_instance.h"
#include "pins.h"
#include "support/scripted_host.h"

namespace {

constexpr int32_t kBlock = 1024;

// Eight long stages (each well over a block): 2.15 million samples from start to end.
const char* const kLongEnvelope =
    "1.,1.e-005,0.8,-1.e-006,0.9,5.e-007,0.4,-2.e-006,0.6,1.e-006,0.3,-1.e-006,0.5,5.e-007,0.,-1.e-006,";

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

    Routine()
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
        *static_cast<int16_t*>(variables[kPinSustainSeg]) = kNoSustain;
        *static_cast<int16_t*>(variables[kPinEndSeg]) = 7;
        *static_cast<const char**>(variables[kPinEnvParams]) = kLongEnvelope;
        status(kPinEnvParams, PinChangedOnce);
    }
    ~Routine() { record->dispatcher(record, AudioClose, 0, 0, nullptr, 0.0f); }

    void status(int32_t slot, int32_t value)
    {
        SeEvent e{static_cast<int32_t>(host.clock), SeEventPinStatus, value, 0, reinterpret_cast<void*>(static_cast<intptr_t>(slot))};
        record->event(record->object, &e);
    }
    void block()
    {
        record->process(record->object, 0, kBlock);
        host.clock += kBlock;
    }
    float* gate() { return host.buffers[velmora::kPinGate].data(); }
};

void BM_EnvelopeRunning(benchmark::State& state)
{
    Routine r;
    std::fill(r.gate(), r.gate() + kBlock, 1.0f);
    r.status(velmora::kPinGate, PinChangedOnce);
    int64_t blocks = 0;
    for (auto _ : state) {
        // Every 2000 blocks the gate drops for its first sample and rises again: a release
        // into the last stage and a new start, so the envelope never ends.
        const bool retrigger = ++blocks % 2000 == 0;
        r.gate()[0] = retrigger ? 0.0f : 1.0f;
        r.block();
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = timePerSample(kBlock);
}
BENCHMARK(BM_EnvelopeRunning);

// The generator linked in and driven one step a sample, with no fast layer and no host:
// the same envelope, settings, blocks and gate as the routine above.
struct RuleOnly {
    velmora::EnvelopeGenerator envelope{};
    std::vector<float> gate = std::vector<float>(kBlock, 0.0f);
    std::vector<float> out = std::vector<float>(kBlock, 0.0f);

    RuleOnly()
    {
        velmora::readParamsText(kLongEnvelope, envelope.tables);
        envelope.sustain_stage = velmora::kNoSustain;
        envelope.end_stage = 7;
    }
    void block()
    {
        for (int32_t k = 0; k < kBlock; ++k) out[static_cast<size_t>(k)] = envelope.step(gate[static_cast<size_t>(k)], kBlock).out;
        benchmark::DoNotOptimize(out.data());
    }
};

void BM_EnvelopeRunningRuleOnly(benchmark::State& state)
{
    RuleOnly r;
    std::fill(r.gate.begin(), r.gate.end(), 1.0f);
    int64_t blocks = 0;
    for (auto _ : state) {
        const bool retrigger = ++blocks % 2000 == 0;
        r.gate[0] = retrigger ? 0.0f : 1.0f;
        r.block();
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = timePerSample(kBlock);
}
BENCHMARK(BM_EnvelopeRunningRuleOnly);

void BM_EnvelopeIdle(benchmark::State& state)
{
    Routine r;
    r.status(velmora::kPinGate, PinChangedOnce);
    r.block();  // the idle routine takes over on the first silent sample
    for (auto _ : state) {
        r.block();
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = timePerSample(kBlock);
}
BENCHMARK(BM_EnvelopeIdle);

void BM_EnvelopeIdleRuleOnly(benchmark::State& state)
{
    RuleOnly r;
    r.block();
    for (auto _ : state) {
        r.block();
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = timePerSample(kBlock);
}
BENCHMARK(BM_EnvelopeIdleRuleOnly);

// One block through the substitute host: source fill, stretches, events, output
// collection. The gate is a note every second (half a second high), so the module runs,
// sleeps and wakes as in a patch.
void BM_HostBlock(benchmark::State& state)
{
    std::string error;
    auto library = modhost::PluginLibrary::load(VELMORA_PATH, &error);
    auto module = modhost::ModuleInstance::create(*library, &error);
    module->setBlockSize(kBlock);
    module->open();
    auto set = [&](const char* name, const char* text) {
        const int pin = module->findPin(name);
        module->setPinValue(pin, *modhost::parsePinValue(module->pins()[static_cast<size_t>(pin)], text, nullptr));
    };
    // Attack 100 ms, decay 400 ms, release 200 ms.
    set("EnvParams", "1.,2.267574e-004,0.5,-2.834467e-005,0.,-5.668934e-005,");
    set("Sustain Seg", "1");
    set("End Seg", "2");
    std::vector<std::pair<int64_t, float>> notes;
    for (int64_t t = 441; t < int64_t{1} << 31; t += 44100) {
        notes.emplace_back(t, 1.0f);
        notes.emplace_back(t + 22050, 0.0f);
    }
    module->setSource(module->findPin("Gate"), modhost::makeEdges(0.0f, std::move(notes)));
    for (auto _ : state) {
        module->run(kBlock);
        module->clearOutputs();
    }
    state.counters["per_block"] = timePerSample(1);
    state.counters["per_sample"] = timePerSample(kBlock);
}
BENCHMARK(BM_HostBlock);

void BM_FloorSerialAdd(benchmark::State& state)
{
    std::vector<float> out(kBlock);
    float level = 0.0f;
    float rate = 1e-6f;
    benchmark::DoNotOptimize(rate);
    for (auto _ : state) {
        for (int32_t i = 0; i < kBlock; ++i) {
            level += rate;
            out[static_cast<size_t>(i)] = level;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = timePerSample(kBlock);
}
BENCHMARK(BM_FloorSerialAdd);

}  // namespace

BENCHMARK_MAIN();
