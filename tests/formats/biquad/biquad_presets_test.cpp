// The filter's factory presets through the real module: the gain a listener hears at
// chosen frequencies (a sine in, the output's level once it settled) at the rates a
// DAW runs at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formats/biquad/presets.h"
#include "modhost/audio_instance.h"
#include "modhost/library.h"
#include "support/plugin_path.h"

namespace {

const adapter::DawPreset& presetNamed(const std::string& name)
{
    for (const adapter::DawPreset& preset : biquad::kPresets)
        if (name == preset.name) return preset;
    ADD_FAILURE() << "no preset " << name;
    return biquad::kPresets[0];
}

struct Gain {
    double hz;
    double low_db, high_db;
};

struct Response {
    const char* preset;
    std::vector<Gain> gains;
};

// The cookbook's low pass passes low frequencies at 0 dB and peaks by its Q (3.6 for
// 0.4 octaves, +11 dB) at the corner; three octaves above, 12 dB an octave and the
// bilinear transform's extra fall put it below -30 dB. The 1-octave peak is +6 dB at its
// centre, half that in decibels at its band edges (half an octave off), flat far away.
const Response kResponses[] = {
    {"Resonant Low Pass", {{100, -1, 1}, {800, 9, 13}, {6400, -80, -30}}},
    {"Mid EQ Peak", {{100, -0.5, 0.5}, {1000, 5.5, 6.5}, {1414, 2.5, 3.5}, {707, 2.5, 3.5}, {10000, -0.5, 0.5}}},
};

class FilterPresets : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override
    {
        std::string error;
        library = modhost::PluginLibrary::load(pluginPath("Module"), &error);
        ASSERT_TRUE(library) << error;
    }

    // The gain in dB of a sine of this frequency through the preset, over the second half
    // of half a second, by the ratio of root mean squares.
    double gainDb(const adapter::DawPreset& preset, float rate, double hz)
    {
        std::string error;
        auto module = modhost::createAudioHost(*library, &error);
        EXPECT_TRUE(module) << error;
        if (!module) return NAN;
        module->setSampleRate(rate);
        module->setBlockSize(64);
        module->open();
        for (int k = 0; k < preset.count; ++k) {
            const adapter::PresetValue& value = preset.values[k];
            if (module->pins()[static_cast<size_t>(value.pin)].data_type == PinAudio) {
                // A DAW's value of a modulated input reaches its port as a tenth, the
                // filter's sample for it (100 is 1000 Hz).
                module->setSource(value.pin, modhost::makeConstant(value.number / 10.0f));
            } else {
                modhost::PinValue pin;
                pin.integer = static_cast<int32_t>(value.number);
                module->setPinValue(value.pin, pin);
            }
        }
        constexpr float kAmplitude = 0.5f;
        module->setSource(biquad::kPinInput, modhost::makeSine(hz, kAmplitude, rate));
        const auto frames = static_cast<int64_t>(rate / 2);
        module->run(frames);
        const std::vector<float>& out = module->output(biquad::kPinOutput);
        EXPECT_EQ(static_cast<int64_t>(out.size()), frames);
        double sum = 0;
        for (size_t k = out.size() / 2; k < out.size(); ++k) sum += static_cast<double>(out[k]) * out[k];
        const double rms = std::sqrt(sum / static_cast<double>(out.size() - out.size() / 2));
        return 20.0 * std::log10(rms / (kAmplitude / std::sqrt(2.0)));
    }

    std::unique_ptr<modhost::PluginLibrary> library;
};

}  // namespace

TEST(FilterPresetList, DefaultFirstThenTwoSettingsEachSettingTheWholeSound)
{
    ASSERT_EQ(std::size(biquad::kPresets), 3u);
    EXPECT_STREQ(biquad::kPresets[0].name, "Default");
    EXPECT_EQ(biquad::kPresets[0].count, 0);
    EXPECT_STREQ(biquad::kPresets[1].name, "Resonant Low Pass");
    EXPECT_STREQ(biquad::kPresets[2].name, "Mid EQ Peak");
    for (const adapter::DawPreset& preset : {biquad::kPresets[1], biquad::kPresets[2]}) {
        SCOPED_TRACE(preset.name);
        std::vector<int> pins;
        for (int k = 0; k < preset.count; ++k) pins.push_back(preset.values[k].pin);
        std::sort(pins.begin(), pins.end());
        // Type, frequency, bandwidth, gain, input mode and quality: a preset leaves
        // nothing of the last setting behind. The Custom coefficients do not sound.
        EXPECT_EQ(pins, (std::vector<int>{biquad::kPinCenterFreq, biquad::kPinBandwidth, biquad::kPinGain,
                                          biquad::kPinFilterType, biquad::kPinInputMode, biquad::kPinQuality}));
    }
}

TEST_P(FilterPresets, EachPassesAndCutsWhereItsNameSays)
{
    const float rate = GetParam();
    for (const Response& response : kResponses) {
        for (const Gain& gain : response.gains) {
            const double db = gainDb(presetNamed(response.preset), rate, gain.hz);
            EXPECT_GE(db, gain.low_db) << response.preset << " at " << gain.hz << " Hz, " << rate << " Hz rate";
            EXPECT_LE(db, gain.high_db) << response.preset << " at " << gain.hz << " Hz, " << rate << " Hz rate";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FilterPresets, ::testing::Values(44100.0f, 48000.0f));
