// The built plug-in, loaded and driven the way a host drives it: its one export, its
// measured response against the cookbook, noise renders, sleep, and samples that are
// the same on every target.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "cookbook.h"
#include "modhost/audio_instance.h"
#include "modhost/legacy_instance.h"
#include "support/bits.h"
#include "support/plugin_path.h"

namespace {

using namespace modhost;

constexpr double kRate = 44100.0;

std::unique_ptr<PluginLibrary> loadModule()
{
    std::string error;
    auto library = PluginLibrary::load(pluginPath("Module"), &error);
    EXPECT_TRUE(library) << error;
    return library;
}

std::unique_ptr<AudioHost> filterHost(const PluginLibrary& library, std::vector<std::string> settings, int block = 64)
{
    std::string error;
    auto host = createAudioHost(library, &error);
    EXPECT_TRUE(host) << error;
    if (!host) return host;
    host->setSampleRate(static_cast<float>(kRate));
    host->setBlockSize(block);
    for (const std::string& s : settings) {
        const size_t eq = s.find('=');
        const int pin = host->findPin(s.substr(0, eq));
        EXPECT_GE(pin, 0) << s;
        const PinInfo& info = host->pins()[static_cast<size_t>(pin)];
        const std::string value = s.substr(eq + 1);
        if (info.data_type == PinAudio) {
            host->setSource(pin, parseSource(value, kRate, &error));
        } else {
            auto parsed = parsePinValue(info, value, &error);
            EXPECT_TRUE(parsed) << error;
            host->setPinValue(pin, *parsed);
        }
    }
    return host;
}

std::vector<float> impulseResponse(const PluginLibrary& library, std::vector<std::string> settings, int64_t frames)
{
    settings.push_back("Input=impulse");
    auto host = filterHost(library, settings);
    host->run(frames);
    return host->output(host->findPin("Output"));
}

std::complex<double> dft(const std::vector<float>& h, double hz)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n) sum += static_cast<double>(h[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate * static_cast<double>(n));
    return sum;
}

uint64_t fnv1a(const std::vector<float>& samples)
{
    uint64_t hash = 1469598103934665603ull;
    for (float v : samples) {
        const uint32_t bits = test_support::bits(v);
        for (int i = 0; i < 4; ++i) hash = (hash ^ ((bits >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    return hash;
}

TEST(BiquadLibrary, ExportsOnlyMainAndAnswersALegacyRecord)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->kind(), PluginKind::Legacy);
    ASSERT_NE(library->legacyMain(), nullptr);
#if defined(_WIN32)
    HMODULE handle = GetModuleHandleA(pluginPath("Module").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(GetProcAddress(handle, "main"), nullptr);
    EXPECT_EQ(GetProcAddress(handle, "biquad_main"), nullptr);
#else
    void* handle = dlopen(pluginPath("Module").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(dlsym(handle, "main"), nullptr);
    EXPECT_EQ(dlsym(handle, "biquad_main"), nullptr);
    dlclose(handle);
#endif
    EXPECT_EQ(library->getModuleProperties(), nullptr);
    EXPECT_EQ(library->makeModule(), nullptr);
}

TEST(BiquadLibrary, TwoInstancesAreIndependentRecords)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    std::string error;
    auto a = LegacyInstance::create(*library, &error);
    auto b = LegacyInstance::create(*library, &error);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->record(), b->record());
    EXPECT_EQ(static_cast<uint32_t>(a->record()->magic), 0x83C203FCu);
    EXPECT_NE(a->record()->object, b->record()->object);
}

TEST(BiquadHost, DescribesTheModuleAndItsThirteenPins)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    auto host = filterHost(*library, {});
    const auto facts = host->describe();
    auto fact = [&](const std::string& label) {
        for (const auto& [l, text] : facts)
            if (l == label) return text;
        return std::string("(none)");
    };
    EXPECT_EQ(fact("name"), "Biquad Filter");
    EXPECT_EQ(fact("identifier"), "tollend Biquad Filter");
    EXPECT_EQ(fact("version"), "1001");
    ASSERT_EQ(host->pins().size(), 13u);
    EXPECT_EQ(host->pins()[10].name, "  Output");
    EXPECT_EQ(host->findPin("Output"), 10);
}

// Impulse through the real plug-in, DFT, against the cookbook at 1 kHz.
TEST(BiquadHost, MeasuredResponseOfEveryTypeMatchesTheCookbook)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    const char* types[] = {"LP", "HP", "BP", "Notch", "EQ Peak", "Low Shelf", "High Shelf"};
    static_assert(std::size(types) == std::size(biquad::kDesignedTypes), "a name for every designed type");
    for (const char* quality : {"Economy", "Fast Modulation"}) {
        for (size_t k = 0; k < std::size(biquad::kDesignedTypes); ++k) {
            const int type = biquad::kDesignedTypes[k];
            // 1 kHz, 1 octave, +6 dB, in stream units.
            const auto h = impulseResponse(*library,
                                           {"Center Freq=100", "Bandwidth=0.1", "Gain=0.6",
                                            std::string("Filter Type=") + types[k], std::string("Quality=") + quality},
                                           16384);
            const auto reference = biquad_test::cookbook(type, biquad_test::exactInputs(1000, 1, 6, kRate));
            for (double hz : {125.0, 500.0, 800.0, 1000.0, 1250.0, 2000.0, 8000.0}) {
                if (type == biquad::Notch && hz == 1000.0) continue;
                // The response has decayed below 1e-30 long before 16384 samples, so the
                // truncated DFT adds nothing to the table tolerance (cookbook.h).
                const double tolerance = biquad_test::toleranceDb(type, 1000, 1, 6, kRate, hz);
                EXPECT_NEAR(biquad_test::db(dft(h, hz)), biquad_test::db(biquad_test::response(reference, hz, kRate)), tolerance)
                    << types[k] << ", " << quality << ", at " << hz << " Hz";
            }
        }
    }
}

TEST(BiquadHost, NoiseRenderIsTheInputConvolvedWithTheImpulseResponse)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    const char* types[] = {"LP", "HP", "BP", "Notch", "EQ Peak", "Low Shelf", "High Shelf"};
    static_assert(std::size(types) == std::size(biquad::kDesignedTypes), "a name for every designed type");
    constexpr int64_t kFrames = 2048;
    for (const char* type : types) {
        const std::vector<std::string> settings = {"Center Freq=100", "Bandwidth=0.1", "Gain=-0.9", std::string("Filter Type=") + type};
        const auto h = impulseResponse(*library, settings, kFrames);
        auto with_noise = settings;
        with_noise.push_back("Input=noise:9");
        auto host = filterHost(*library, with_noise);
        host->run(kFrames);
        const auto& y = host->output(10);
        std::vector<float> x(kFrames);
        parseSource("noise:9", kRate, nullptr)->fill(0, x.data(), static_cast<int32_t>(kFrames));
        double l1 = 0.0;
        for (float v : h) l1 += std::abs(v);
        // Each stored output rounds by at most 2^-24 relative, and a rounding error
        // recirculates with gain at most sum|h|; the measured h carries the same error
        // per tap. With |x| < 1: |y - h*x| <= 4·2^-24·(1 + sum|h|)·sum|h|.
        const double tolerance = 4.0 * std::ldexp(1.0, -24) * (1.0 + l1) * l1;
        for (int64_t n = 0; n < kFrames; n += 7) {
            double conv = 0.0;
            for (int64_t k = 0; k <= n; ++k) conv += static_cast<double>(h[static_cast<size_t>(k)]) * x[static_cast<size_t>(n - k)];
            ASSERT_NEAR(y[static_cast<size_t>(n)], conv, tolerance) << type << " at " << n;
        }
    }
}

TEST(BiquadHost, StaticPinsSleepAndAStreamingInputWakesTheFilter)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    auto host = filterHost(*library, {"Input=0.5", "Center Freq=100", "Bandwidth=0.1"}, 64);
    host->run(64 * 4);
    EXPECT_TRUE(host->asleep());
    EXPECT_EQ(host->stats().sleep_requests, 1);
    EXPECT_EQ(host->stats().frames_asleep, 64 * 3);
    const auto& reports = host->statusReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().slot, 10);
    EXPECT_EQ(reports.back().status, PinChangedOnce);
    for (float v : host->output(10)) ASSERT_EQ(v, 0.0f);

    host->setSource(0, parseSource("noise:3", kRate, nullptr));
    host->run(64);
    EXPECT_FALSE(host->asleep());
    EXPECT_EQ(host->statusReports().back().status, PinStreaming);
    const auto& out = host->output(10);
    double energy = 0.0;
    for (size_t i = 64 * 4; i < out.size(); ++i) energy += static_cast<double>(out[i]) * out[i];
    EXPECT_GT(energy, 0.0);
}

TEST(BiquadHost, RampedVoltsParametersInFastModulationStayFinite)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    auto host = filterHost(*library, {"Input=noise:4", "Center Freq=ramp:0:1.2:0.05", "Bandwidth=ramp:1:0:0.05",
                                      "Gain=ramp:-0.5:1.5:0.05", "Input Mode=1", "Quality=Fast Modulation",
                                      "Filter Type=EQ Peak"});
    host->run(4410);
    for (float v : host->output(10)) ASSERT_TRUE(std::isfinite(v));
}

#if defined(__x86_64__) || defined(__i386__)
// A host thread that traps on overflow and invalid operations, on the SSE unit and on
// 32-bit x86 the x87 unit too, from construction; its own mode again at destruction.
class TrappingHostThread {
public:
    static constexpr unsigned kSseOverflowAndInvalid = 0x0400u | 0x0080u;
    static constexpr unsigned kSseAllMasks = 0x1F80u;

    TrappingHostThread() : m_sse(_mm_getcsr())
    {
        _mm_setcsr(m_sse & ~0x3Fu & ~kSseOverflowAndInvalid);
#if defined(__i386__)
        __asm__ __volatile__("fnstcw %0" : "=m"(m_x87));
        const uint16_t trapping = static_cast<uint16_t>(m_x87 & ~(0x08u | 0x01u));
        __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(trapping));
#endif
    }
    ~TrappingHostThread()
    {
#if defined(__i386__)
        __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(m_x87));
#endif
        _mm_setcsr(m_sse);
    }
    static bool allMasked()
    {
        bool masked = (_mm_getcsr() & kSseAllMasks) == kSseAllMasks;
#if defined(__i386__)
        uint16_t x87;
        __asm__ __volatile__("fnstcw %0" : "=m"(x87));
        masked = masked && (x87 & 0x3Fu) == 0x3Fu;
#endif
        return masked;
    }

private:
    unsigned m_sse;
    uint16_t m_x87 = 0;
};

// The filter masks every exception at open, on the thread that opens it: a host that
// traps on overflow gets infinities and NaN from an exploding filter, never a signal
// (natively) or an exception inside the DLL (Windows).
TEST(BiquadHost, OpenMasksExceptionsSoOverflowsGiveInfinitiesNotATrap)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    struct Case {
        const char* what;
        std::vector<std::string> settings;
    } cases[] = {
        // y = x + 2.5·y1 on a streaming input of 1: past FLT_MAX within a hundred samples,
        // then 0 · inf.
        {"unstable Custom", {"Filter Type=Custom", "a0=0.1", "b1=-0.25", "Input=ramp:1:1:1"}},
        {"high-pass fed +-3.3e38", {"Filter Type=HP", "Center Freq=100", "Bandwidth=0.1", "Input=noise:5:3.3e38"}},
    };
    for (const Case& c : cases) {
        for (const char* quality : {"Economy", "Fast Modulation"}) {
            TrappingHostThread trapping;
            auto settings = c.settings;
            settings.push_back(std::string("Quality=") + quality);
            auto host = filterHost(*library, settings);
            ASSERT_TRUE(host);
            host->run(1024);
            EXPECT_TRUE(TrappingHostThread::allMasked()) << c.what << ", " << quality;
            // Fast Modulation filters under the truncating design word, where an overflow
            // rounds to the largest float rather than to infinity.
            int overflowed = 0;
            for (float v : host->output(host->findPin("Output")))
                overflowed += !std::isfinite(v) || std::fabs(v) == std::numeric_limits<float>::max();
            EXPECT_GT(overflowed, 0) << c.what << ", " << quality;
        }
    }
}
#endif

// The same input gives the same samples natively and under Wine. Custom coefficients
// avoid the tables, which the C libraries of the two targets may round differently in
// the last bit; the filter arithmetic itself is SSE2 without contraction on both.
TEST(BiquadHost, CustomRenderIsBitIdenticalOnEveryTarget)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    for (const char* quality : {"Economy", "Fast Modulation"}) {
        auto host = filterHost(*library, {"Input=noise:77", "Filter Type=Custom", "a0=0.0067", "a1=0.0134", "a2=0.0067",
                                          "b1=-0.1143", "b2=0.0413", std::string("Quality=") + quality});
        host->run(8192);
        // Neither Custom operation touches the rounding mode, so both give these samples.
        const uint64_t expected = 0x22b9553e3b3b5878ull;
        EXPECT_EQ(fnv1a(host->output(10)), expected) << quality << std::hex << " got 0x" << fnv1a(host->output(10));
    }
}

// Designed filters too: the tables of both C libraries agree, and the design and the
// filter run the same double operations on SSE2 everywhere, so every quality and input
// mode gives the same samples natively and under Wine. The parameters move on every
// sample, so the render holds thousands of designs.
TEST(BiquadHost, DesignedRendersAreBitIdenticalOnEveryTarget)
{
    auto library = loadModule();
    ASSERT_TRUE(library);
    struct Case {
        const char* what;
        std::vector<std::string> settings;
        uint64_t expected;
    } cases[] = {
        {"hz economy", {"Filter Type=Low Shelf", "Center Freq=ramp:2:200:0.1", "Bandwidth=ramp:0.01:0.3:0.1", "Gain=ramp:-1.5:1.5:0.1"}, 0xe25885c63144b129ull},
        {"hz fast", {"Filter Type=EQ Peak", "Center Freq=ramp:2:200:0.1", "Bandwidth=ramp:0.01:0.3:0.1", "Gain=ramp:-1.5:1.5:0.1", "Quality=Fast Modulation"}, 0x137bada0394e6489ull},
        {"volts economy", {"Filter Type=BP", "Input Mode=1", "Center Freq=ramp:0:1.2:0.1", "Bandwidth=ramp:0:1:0.1", "Gain=ramp:0:1.2:0.1"}, 0x5d6a95177722aadcull},
        {"volts fast", {"Filter Type=High Shelf", "Input Mode=1", "Center Freq=ramp:0:1.2:0.1", "Bandwidth=ramp:0:1:0.1", "Gain=ramp:0:1.2:0.1", "Quality=Fast Modulation"}, 0xe09da120bce578b8ull},
    };
    for (const Case& c : cases) {
        auto settings = c.settings;
        settings.push_back("Input=noise:21");
        auto host = filterHost(*library, settings);
        ASSERT_TRUE(host);
        host->run(4410);
        for (float v : host->output(10)) ASSERT_TRUE(std::isfinite(v)) << c.what;
        const uint64_t got = fnv1a(host->output(10));
        EXPECT_EQ(got, c.expected) << c.what << std::hex << " got 0x" << got;
    }
}

}  // namespace
