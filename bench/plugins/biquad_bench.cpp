// Nanoseconds per sample of the filter's processing operations, driven through the
// module's record, beside two references written from the cookbook: the same
// per-sample redesign with the C library's sin, cos, sinh and pow, and a plain
// direct-form-I loop with fixed coefficients as the floor. Each Fast Modulation
// workload runs through the plain rule (lanes:0) and through the fast form at each lane
// width of the design (4, and where the processor has AVX2 8 and 16), so that the rows
// show what the fast form buys; BM_DesignAlone shows what its design alone costs. Run
// them side by side in one run, for example
//   biquad_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// and compare medians: the machine's other load moves single figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "biquad/biquad_module.h"
#include "biquad/control_words.h"
#include "biquad/dsp/design_lanes.h"
#include "support/scripted_host.h"

namespace {

constexpr int32_t kBlock = 256;

std::vector<float> noise(size_t n)
{
    std::vector<float> out(n);
    uint32_t s = 1;
    for (float& v : out) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        v = static_cast<float>(s >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
    return out;
}

// A module whose Fast Modulation operations run the plain rule in place of the fast form.
class RuleModule : public biquad::Module {
public:
    using Module::Module;
    void process_hz_fast(int32_t start, int32_t count) override { fastModulationRule(start, count, false); }
    void process_volts_fast(int32_t start, int32_t count) override { fastModulationRule(start, count, true); }
};

// One opened module with its pin buffers, the input streaming.
struct Rig {
    explicit Rig(int32_t quality, bool rule = false, int32_t lanes = 0)
    {
        host.log = false;
        host.pin_count = biquad::kPinCount;
        module = rule ? new RuleModule(test_support::ScriptedHost::callback)
                      : new biquad::Module(test_support::ScriptedHost::callback);
        record = module->record();
        if (lanes > 0) module->setDesignLanes(lanes);
        buffers.assign(biquad::kPinCount, std::vector<float>(kBlock, 0.0f));
        for (int32_t i = 0; i < biquad::kPinCount; ++i) {
            PinProperties p;
            std::memset(&p, 0, sizeof p);
            record->dispatcher(record, LegacyPinProperties, i, 0, &p, 0.0f);
            if (p.data_type == PinAudio) *static_cast<float**>(p.variable) = buffers[static_cast<size_t>(i)].data();
        }
        record->dispatcher(record, LegacySetSampleRate, 0, 0, nullptr, 44100.0f);
        record->dispatcher(record, LegacySetBlockSize, 0, kBlock, nullptr, 0.0f);
        record->dispatcher(record, LegacyOpen, 0, 0, nullptr, 0.0f);
        const auto in = noise(kBlock);
        std::copy(in.begin(), in.end(), buffers[biquad::kPinInput].begin());
        std::fill(buffers[biquad::kPinCenterFreq].begin(), buffers[biquad::kPinCenterFreq].end(), 100.0f);  // 1 kHz
        std::fill(buffers[biquad::kPinBandwidth].begin(), buffers[biquad::kPinBandwidth].end(), 0.1f);    // 1 octave
        std::fill(buffers[biquad::kPinGain].begin(), buffers[biquad::kPinGain].end(), 0.6f);              // +6 dB
        event(biquad::kPinFilterType, PinChangedOnce, biquad::Peak);
        event(biquad::kPinQuality, PinChangedOnce, quality);
        event(biquad::kPinInput, PinStreaming, 0);
        event(biquad::kPinCenterFreq, PinStreaming, 0);
        block();
    }
    ~Rig() { record->dispatcher(record, LegacyClose, 0, 0, nullptr, 0.0f); }
    void event(int32_t pin, int32_t status, int32_t value)
    {
        SeEvent e{};
        e.time_stamp = static_cast<int32_t>(module->SampleClock());
        e.value = status;
        e.second_value = value;
        e.pointer = reinterpret_cast<void*>(static_cast<intptr_t>(pin));
        record->dispatcher(record, LegacyQueueEvent, 0, 0, &e, 0.0f);
    }
    void block() { record->process(record, 0, kBlock); }

    test_support::ScriptedHost host;  // made before the module, which asks it at once
    biquad::Module* module;
    LegacyModuleRecord* record;
    std::vector<std::vector<float>> buffers;
};

// One sample of the difference equation with float state and double accumulation, in
// the module's order of terms, without its flush.
inline float directFormI(float a0, float a1, float a2, float b1, float b2, float x, float& x1, float& x2, float& y1,
                         float& y2)
{
    double y = static_cast<double>(a2) * x2 + static_cast<double>(a1) * x1;
    y += static_cast<double>(a0) * x;
    y -= static_cast<double>(b2) * y2;
    y -= static_cast<double>(b1) * y1;
    x2 = x1, x1 = x, y2 = y1, y1 = static_cast<float>(y);
    return y1;
}

void perSample(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EconomyStatic(benchmark::State& state)
{
    Rig rig(0);
    for (auto _ : state) {
        rig.block();
        benchmark::DoNotOptimize(rig.buffers[biquad::kPinOutput].data());
    }
    perSample(state);
}

// Parameters that hold: one redesign, then the filter alone. The argument is the
// number of design lanes (0 for the plain rule), which a static filter never uses.
void BM_FastStatic(benchmark::State& state)
{
    const auto lanes = static_cast<int32_t>(state.range(0));
    Rig rig(1, lanes == 0, lanes);
    if (lanes > 0 && rig.module->designLanes() != lanes) return state.SkipWithError("no such lanes here");
    for (auto _ : state) {
        rig.block();
        benchmark::DoNotOptimize(rig.buffers[biquad::kPinOutput].data());
    }
    perSample(state);
}

// A centre frequency that moves every `every` samples (the first argument), block after
// block: a redesign at each move. The second argument is the number of design lanes, 0
// for the plain rule.
void BM_FastModulated(benchmark::State& state)
{
    const auto every = static_cast<int32_t>(state.range(0));
    const auto lanes = static_cast<int32_t>(state.range(1));
    Rig rig(1, lanes == 0, lanes);
    if (lanes > 0 && rig.module->designLanes() != lanes) return state.SkipWithError("no such lanes here");
    float* freq = rig.buffers[biquad::kPinCenterFreq].data();
    float base = 50.0f;
    std::vector<float> step(kBlock);
    for (int32_t j = 0; j < kBlock; ++j) step[static_cast<size_t>(j)] = 0.001f * static_cast<float>(j / every);
    const int64_t before = rig.module->redesignCount();
    for (auto _ : state) {
        // The rewrite costs this and the reference the same add and store a sample.
        base = base > 150.0f ? 50.0f : base + 0.37f;
        for (int32_t j = 0; j < kBlock; ++j) freq[j] = base + step[static_cast<size_t>(j)];
        rig.block();
        benchmark::DoNotOptimize(rig.buffers[biquad::kPinOutput].data());
    }
    const int64_t moves = static_cast<int64_t>(state.iterations()) * (kBlock / every);
    if (rig.module->redesignCount() - before != moves) state.SkipWithError("not one redesign per move");
    perSample(state);
}

// The coefficient design alone, one batch of lanes after another over a block of
// neighbouring centre frequencies (the every:1 workload of BM_FastModulated, Peak,
// 1 kHz region, 1 octave, +6 dB), under the design's control word: what a designed
// sample costs at each lane width when nothing else runs beside it. The argument is the
// number of lanes; 1 is the one-at-a-time design.
template <class Sample, int32_t Width>
inline void designBlock(const biquad::Tables& tables, const biquad::DesignRate& rate,
                        const float* f, const float* b, const float* g, float* out)
{
    for (int32_t i = 0; i < kBlock; i += Width) {
        Sample hz, octaves, db;
        std::memcpy(&hz, f + i, sizeof hz);
        std::memcpy(&octaves, b + i, sizeof octaves);
        std::memcpy(&db, g + i, sizeof db);
        biquad::CoefficientLanes<Sample> v;
        biquad::detail::design(tables, rate, biquad::Peak, hz, octaves, db, v);
        std::memcpy(out + 5 * i, &v.a0, sizeof v.a0);
        std::memcpy(out + 5 * i + Width, &v.a1, sizeof v.a1);
        std::memcpy(out + 5 * i + 2 * Width, &v.a2, sizeof v.a2);
        std::memcpy(out + 5 * i + 3 * Width, &v.b1, sizeof v.b1);
        std::memcpy(out + 5 * i + 4 * Width, &v.b2, sizeof v.b2);
    }
}

__attribute__((noinline)) void designOne(const biquad::Tables& t, const biquad::DesignRate& r, const float* f,
                                         const float* b, const float* g, float* out)
{
    designBlock<float, 1>(t, r, f, b, g, out);
}
__attribute__((noinline)) void designFour(const biquad::Tables& t, const biquad::DesignRate& r, const float* f,
                                          const float* b, const float* g, float* out)
{
    designBlock<biquad::lanes::Float4, 4>(t, r, f, b, g, out);
}
#if BIQUAD_EIGHT_LANES
BIQUAD_AVX2 __attribute__((noinline, flatten)) void designEight(const biquad::Tables& t, const biquad::DesignRate& r,
                                                                const float* f, const float* b, const float* g,
                                                                float* out)
{
    designBlock<biquad::lanes::Float8, 8>(t, r, f, b, g, out);
}
BIQUAD_AVX2 __attribute__((noinline, flatten)) void designSixteen(const biquad::Tables& t,
                                                                  const biquad::DesignRate& r, const float* f,
                                                                  const float* b, const float* g, float* out)
{
    designBlock<biquad::lanes::Float16, 16>(t, r, f, b, g, out);
}
#endif

void BM_DesignAlone(benchmark::State& state)
{
    const auto lanes = static_cast<int32_t>(state.range(0));
    if (lanes > biquad::Module::widestDesignLanes()) return state.SkipWithError("no such lanes here");
    auto design = lanes == 1 ? designOne : designFour;
#if BIQUAD_EIGHT_LANES
    if (lanes == 8) design = designEight;
    if (lanes == 16) design = designSixteen;
#endif
    const auto tables = biquad::tablesFor(44100.0f);
    const biquad::DesignRate rate = biquad::designRate(44100.0f);
    std::vector<float> hz(kBlock), octaves(kBlock, 1.0f), db(kBlock, 6.0f), out(5 * kBlock);
    float base = 500.0f;
    platform::ScopedControlWord mode(biquad::design_control_word(), biquad::saved_control_word());
    for (auto _ : state) {
        base = base > 1500.0f ? 500.0f : base + 3.7f;
        for (int32_t j = 0; j < kBlock; ++j) hz[static_cast<size_t>(j)] = base + 0.01f * static_cast<float>(j);
        design(*tables, rate, hz.data(), octaves.data(), db.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

// The cookbook peak redesigned at every sample with the C library, then one step.
void BM_ReferenceLibmRedesign(benchmark::State& state)
{
    const auto in = noise(kBlock);
    std::vector<float> freq(kBlock), out(kBlock);
    // Bandwidth and gain come from buffers as in the module, so nothing folds away.
    const std::vector<float> bandwidth(kBlock, 0.1f), gain(kBlock, 0.6f);
    float base = 50.0f;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const double rate = 44100.0;
    for (auto _ : state) {
        base = base > 150.0f ? 50.0f : base + 0.37f;
        for (int32_t j = 0; j < kBlock; ++j) freq[static_cast<size_t>(j)] = base + 0.001f * static_cast<float>(j);
        for (int32_t j = 0; j < kBlock; ++j) {
            const double w0 = 2.0 * std::numbers::pi * (10.0 * freq[static_cast<size_t>(j)]) / rate;
            const double s = std::sin(w0), c = std::cos(w0);
            const double octaves = 10.0 * bandwidth[static_cast<size_t>(j)];
            const double gain_db = 10.0 * gain[static_cast<size_t>(j)];
            const double alpha = s * std::sinh(0.34657359027997264 * octaves * w0 / s);
            const double A = std::pow(10.0, gain_db / 40.0);
            const double g = 1.0 / (1.0 + alpha / A);
            const float a0 = static_cast<float>((1.0 + alpha * A) * g), a1 = static_cast<float>(-2.0 * c * g),
                        a2 = static_cast<float>((1.0 - alpha * A) * g), b2 = static_cast<float>((1.0 - alpha / A) * g);
            const float b1 = a1;
            out[static_cast<size_t>(j)] = directFormI(a0, a1, a2, b1, b2, in[static_cast<size_t>(j)], x1, x2, y1, y2);
        }
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

// Fixed coefficients, float state, double accumulation, no flush: the floor.
void BM_ReferencePlainDirectFormI(benchmark::State& state)
{
    const auto in = noise(kBlock);
    std::vector<float> out(kBlock);
    const float a0 = 1.0307f, a1 = -1.9236f, a2 = 0.8964f, b1 = -1.9236f, b2 = 0.9271f;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto _ : state) {
        for (int32_t j = 0; j < kBlock; ++j) {
            out[static_cast<size_t>(j)] = directFormI(a0, a1, a2, b1, b2, in[static_cast<size_t>(j)], x1, x2, y1, y2);
        }
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

// The same loop entirely in single precision, for comparison only.
void BM_ReferencePlainDirectFormIFloat(benchmark::State& state)
{
    const auto in = noise(kBlock);
    std::vector<float> out(kBlock);
    const float a0 = 1.0307f, a1 = -1.9236f, a2 = 0.8964f, b1 = -1.9236f, b2 = 0.9271f;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto _ : state) {
        for (int32_t j = 0; j < kBlock; ++j) {
            const float x = in[static_cast<size_t>(j)];
            const float y = a0 * x + a1 * x1 + a2 * x2 - b1 * y1 - b2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            out[static_cast<size_t>(j)] = y;
        }
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

}  // namespace

BENCHMARK(BM_EconomyStatic);
BENCHMARK(BM_FastStatic)->ArgName("lanes")->Arg(0)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(BM_FastModulated)->ArgNames({"every", "lanes"})->ArgsProduct({{1, 2, 4, 16}, {0, 4, 8, 16}});
BENCHMARK(BM_DesignAlone)->ArgName("lanes")->Arg(1)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(BM_ReferenceLibmRedesign);
BENCHMARK(BM_ReferencePlainDirectFormI);
BENCHMARK(BM_ReferencePlainDirectFormIFloat);
BENCHMARK_MAIN();
