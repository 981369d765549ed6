// One fixed envelope rendered through the real library must match the committed
// samples bit for bit, on every target.
#include <cstdio>

#include "engine_fixture.h"
#include "support/bits.h"

namespace {

using test_support::bits;

std::vector<float> readRawFloats(const std::string& path)
{
    std::vector<float> samples;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return samples;
    float buffer[1024];
    size_t got;
    while ((got = std::fread(buffer, sizeof(float), 1024, file)) > 0) samples.insert(samples.end(), buffer, buffer + got);
    std::fclose(file);
    return samples;
}

}  // namespace

TEST_F(VelmoraHost, GoldenRenderMatchesBitForBit)
{
    // The settings of tests/data/velmora_golden.f32.cmd.
    const double rate = 11025.0;
    auto module = makeInstance(32, static_cast<float>(rate));
    ASSERT_TRUE(module);
    configure(*module, {"0.8,8.e-004,1.,4.e-004,0.7,-2.e-004,0.7,1102,0.45,-2.5e-004,0.6,2.e-004,0.2,-2.e-004,0.,-2.e-004,",
                        3, 7, 0, 1});
    std::vector<std::pair<int64_t, float>> gate;
    std::string error;
    ASSERT_TRUE(modhost::parseEdges("0.01:1,0.6:0,1.2:1,1.3:0", rate, gate, &error)) << error;
    module->setSource(module->findPin("Gate"), modhost::makeEdges(0.0f, gate));
    module->run(17640);
    const auto& out = module->output(module->findPin("Envelope Out"));

    const auto golden = readRawFloats(testDataPath("velmora_golden.f32"));
    ASSERT_EQ(golden.size(), 17640u);
    ASSERT_EQ(out.size(), golden.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(bits(out[i]), bits(golden[i])) << "sample " << i;
}

TEST_F(VelmoraHost, BlockSizeDoesNotChangeTheSamples)
{
    // Stretches of any length must give the same samples: the routine's fast paths cover
    // runs within a stretch, the full step the samples where something happens.
    const EnvelopeSetup setup{"0.8,8.e-004,1.,4.e-004,0.7,-2.e-004,0.7,300,0.45,-2.5e-004,0.45,50,0.2,-2.e-004,0.,-2.e-004,",
                              3, 7, 1, 0};
    const std::vector<std::pair<int64_t, float>> gate{{10, 1.0f}, {4000, 0.0f}, {4100, -1.0f}, {4200, 1.0f}, {5000, 0.0f}};
    const auto reference = render(setup, gate, 9000, 1);
    for (int32_t block : {2, 7, 64, 1000, 4096}) {
        const auto out = render(setup, gate, 9000, block);
        ASSERT_EQ(out.size(), reference.size());
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(bits(out[i]), bits(reference[i])) << "block " << block << " sample " << i;
    }
}
