// The host's own cost per block beside the module's: the built filter library called
// straight through its process entry, against the same module driven by the host
// (sources filled, events, sleep bookkeeping, the block handed to a sink), and a patch
// of both plug-ins block by block; and the start-up of a long chain of filters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modhost/audio_instance.h"
#include "modhost/audio_io.h"
#include "modhost/legacy_instance.h"
#include "modhost/patch_runner.h"

namespace {

using namespace modhost;

// A streaming input at the cost of a file's: blocks copied in turn from a chunk of
// noise as long as the file source's.
class ChunkCopy final : public Source {
public:
    ChunkCopy() : m_samples(kFileChunkFrames)
    {
        uint32_t s = 1;
        for (float& v : m_samples) {
            s ^= s << 13, s ^= s >> 17, s ^= s << 5;
            v = static_cast<float>(s >> 8) * (1.0f / 8388608.0f) - 1.0f;
        }
    }
    bool streaming() const override { return true; }
    void fill(int64_t, float* out, int32_t n) override
    {
        if (m_at + static_cast<size_t>(n) > m_samples.size()) m_at = 0;
        std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(m_at), n, out);
        m_at += static_cast<size_t>(n);
    }
    std::string describe() const override { return "chunk copy"; }

private:
    std::vector<float> m_samples;
    size_t m_at = 0;
};

// Takes each block as a writer would, without the file.
class Touch final : public OutputSink {
public:
    void block(int, std::span<const float> samples) override { benchmark::DoNotOptimize(samples.data()); }
    void status(int32_t, int32_t, int64_t) override {}
};

struct Filter {
    explicit Filter(int32_t block)
    {
        std::string error;
        library = PluginLibrary::load(MODULE_PATH, &error);
        host = createAudioHost(*library, &error);
        host->setBlockSize(block);
        // The render of the measurement against sox: a 1 kHz low-pass, Economy, Hz mode.
        host->setSource(host->findPin("Input"), std::make_unique<ChunkCopy>());
        host->setSource(host->findPin("Center Freq"), makeConstant(100.0f));
        host->setSource(host->findPin("Bandwidth"), makeConstant(0.19f));
        host->setOutputSink(&sink);
        host->run(block);  // opens it and delivers the first pin events
    }
    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<AudioHost> host;
    Touch sink;
};

void perBlock(benchmark::State& state, int32_t block)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
    state.counters["ns/block"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The module's cost: its process entry on a block of the same buffers, nothing else.
void BM_FilterModuleAlone(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    Filter filter(block);
    LegacyModuleRecord* record = static_cast<LegacyInstance&>(*filter.host).record();
    for (auto _ : state) record->process(record, 0, block);
    perBlock(state, block);
}

// The same block through the host: its cost is the difference.
void BM_FilterThroughTheHost(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    Filter filter(block);
    for (auto _ : state) filter.host->run(block);
    perBlock(state, block);
}

// The envelope sweeping the filter, as the demo patch has them, one block of both.
void BM_PatchOfBothPlugins(benchmark::State& state)
{
    const auto block = static_cast<int32_t>(state.range(0));
    Patch patch;
    patch.block_size = block;
    patch.seconds = kLongestRender;
    patch.modules.push_back({"envelope", VELMORA_PATH, false,
                             {{"EnvParams", "1.,1.e-003,0.5,-1.e-004,0.5,100,0.,-2.e-004,", {}},
                              {"Sustain Seg", "2", {}},
                              {"End Seg", "3", {}},
                              {"Gate", "gate:0.01:1,0.5:0,1:1,1.5:0,2:1,2.5:0,3:1", {}}},
                             {},
                             {}});
    patch.modules.push_back({"filter", MODULE_PATH, false,
                             {{"Input", "saw:110:0.5", {}},
                              {"Input Mode", "1", {}},
                              {"Quality", "Fast Modulation", {}},
                              {"Bandwidth", "0.7", {}}},
                             {},
                             {}});
    patch.connections.push_back({{"envelope", "Envelope Out"}, {"filter", "Center Freq"}, {}});
    PatchRunner runner(patch);
    for (auto _ : state) runner.renderBlock();
    perBlock(state, block);
}

// A chain of filters in series, from nothing to its first block: loading, ordering,
// opening and the statuses that pass down the chain. Linear in its length: 1000 filters
// take about ten times what 100 take.
void BM_FilterChainStartUp(benchmark::State& state)
{
    const auto length = static_cast<int>(state.range(0));
    Patch patch;
    patch.seconds = 1.0;
    for (int i = 0; i < length; ++i) {
        PatchModule filter{"f" + std::to_string(i), MODULE_PATH, false, {}, {}, {}};
        if (i == 0) filter.pins.push_back({"Input", "saw:110:0.5", {}});
        patch.modules.push_back(std::move(filter));
        if (i > 0) patch.connections.push_back({{"f" + std::to_string(i - 1), ""}, {"f" + std::to_string(i), "Input"}, {}});
    }
    for (auto _ : state) {
        PatchRunner runner(patch);
        runner.renderBlock();
    }
    state.counters["per_filter"] = benchmark::Counter(static_cast<double>(state.iterations()) * length,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A chain of N filters in series, one block of 256 frames through all of them: the cost
// per filter should not grow with the chain.
void BM_FilterChainBlock(benchmark::State& state)
{
    const auto length = static_cast<int>(state.range(0));
    Patch patch;
    patch.block_size = 256;
    patch.seconds = kLongestRender;
    for (int i = 0; i < length; ++i) {
        PatchModule filter{"f" + std::to_string(i), MODULE_PATH, false, {}, {}, {}};
        if (i == 0) filter.pins.push_back({"Input", "saw:110:0.5", {}});
        patch.modules.push_back(std::move(filter));
        if (i > 0) patch.connections.push_back({{"f" + std::to_string(i - 1), ""}, {"f" + std::to_string(i), "Input"}, {}});
    }
    PatchRunner runner(patch);
    runner.renderBlock();
    for (auto _ : state) runner.renderBlock();
    state.counters["per_filter_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * length,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_FilterChainStartUp)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChainBlock)->Arg(1)->Arg(10)->Arg(100);
// The block-size curve: what a block costs apart from its samples shows below 64 frames.
BENCHMARK(BM_FilterModuleAlone)->RangeMultiplier(4)->Range(4, 4096);
BENCHMARK(BM_FilterThroughTheHost)->RangeMultiplier(4)->Range(4, 4096);
BENCHMARK(BM_PatchOfBothPlugins)->Arg(64)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
