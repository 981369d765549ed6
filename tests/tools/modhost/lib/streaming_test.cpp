// The host's streaming path: a sink gets what the host would have collected, static
// sources refilled only at their edges still give every sample they describe, files go
// in and out in pieces of any size, and the progress bar shows only when it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "modhost/audio_instance.h"
#include "modhost/audio_io.h"
#include "modhost/file_source.h"
#include "modhost/progress.h"
#include "support/plugin_path.h"
#include "support/random.h"
#include "scratch_folder.h"

using namespace modhost;

namespace {

std::unique_ptr<PluginLibrary> load(const std::string& name)
{
    std::string error;
    auto library = PluginLibrary::load(pluginPath(name), &error);
    EXPECT_TRUE(library) << error;
    return library;
}

void set(AudioHost& host, const std::string& pin, const std::string& value)
{
    std::string error;
    const int declared = host.findPin(pin);
    ASSERT_GE(declared, 0) << pin;
    const PinInfo& info = host.pins()[static_cast<size_t>(declared)];
    if (info.data_type == PinAudio) {
        auto source = parseSource(value, host.sampleRate(), &error);
        ASSERT_TRUE(source) << error;
        host.setSource(declared, std::move(source));
        return;
    }
    auto parsed = parsePinValue(info, value, &error);
    ASSERT_TRUE(parsed) << error;
    host.setPinValue(declared, *parsed);
}

class Collector final : public OutputSink {
public:
    void block(int declared, std::span<const float> samples) override
    {
        if (declared == pin) samples_.insert(samples_.end(), samples.begin(), samples.end());
    }
    void status(int32_t slot, int32_t status, int64_t frame) override
    {
        reports.push_back({slot, status, static_cast<int32_t>(frame)});
    }
    int pin = -1;
    std::vector<float> samples_;
    std::vector<StatusReport> reports;
};

}  // namespace

TEST(Streaming, ASinkTakesWhatTheHostWouldCollect)
{
    auto library = load("Velmora");
    auto render = [&](Collector* sink) {
        std::string error;
        auto host = createAudioHost(*library, &error);
        host->setBlockSize(50);
        set(*host, "EnvParams", "1.,0.01,0.,-0.01,");
        set(*host, "End Seg", "1");
        set(*host, "Sustain Seg", "8");
        set(*host, "Gate", "gate:0.001:1,0.01:0,0.02:1,0.025:0");
        if (sink) {
            sink->pin = host->findPin("Envelope Out");
            host->setOutputSink(sink);
        }
        host->run(2000);
        // Nothing is collected while a sink takes the blocks.
        if (sink) {
            EXPECT_TRUE(host->output(sink->pin).empty() && host->statusReports().empty());
        }
        return host;
    };
    auto collected = render(nullptr);
    Collector sink;
    render(&sink);
    EXPECT_EQ(sink.samples_, collected->output(collected->findPin("Envelope Out")));
    EXPECT_EQ(sink.reports, collected->statusReports());
    // Two notes: each starts streaming, and the envelope ends and sleeps after each.
    EXPECT_GE(sink.reports.size(), 4u);
}

TEST(Streaming, ChangesWaitingForLaterBlocksKeepTheirValues)
{
    // Two texts for "EnvParams" wait, out of order, over many blocks while other changes
    // come and go; each still arrives whole at its frame.
    auto library = load("Velmora");
    std::string error;
    auto host = createAudioHost(*library, &error);
    host->setBlockSize(16);
    set(*host, "End Seg", "0");
    set(*host, "Amp/Mod", "Mod");
    set(*host, "Gate", "gate:0.001:1,0.002:0,0.003:1,0.004:0,0.005:1");
    const PinInfo& params = host->pins()[static_cast<size_t>(host->findPin("EnvParams"))];
    const PinInfo& invert = host->pins()[static_cast<size_t>(host->findPin("Invert"))];
    host->schedulePinValue(200, params.declared, *parsePinValue(params, "0.75,1.,", &error));
    host->schedulePinValue(100, params.declared, *parsePinValue(params, "0.25,1.,", &error));
    host->schedulePinValue(30, invert.declared, *parsePinValue(invert, "0", &error));
    host->run(300);
    // Each rise of the gate jumps to the level the latest text set (a rate of 1 a sample),
    // held in Mod mode: 0 before any text, then 0.25, then 0.75.
    const std::vector<float>& out = host->output(host->findPin("Envelope Out"));
    EXPECT_EQ(out[60], 0.0f);
    EXPECT_EQ(out[160], 0.25f);
    EXPECT_EQ(out[260], 0.75f);
}

TEST(Streaming, StaticSourcesRefilledOnlyAtTheirEdgesGiveEverySampleTheyDescribe)
{
    // The filter copying its input (Custom, a0 = 0.1), kept running by a streaming zero
    // on "a1": its output is the input buffer the host filled, sample for sample.
    auto library = load("Module");
    test_support::Random random{12345};
    for (int round = 0; round < 20; ++round) {
        std::vector<std::pair<int64_t, float>> edges;
        int64_t at = 0;
        while ((at += 1 + random.below(random.chance(3) ? 2000 : 40)) < 6000)
            edges.emplace_back(at, static_cast<float>(random.below(2000) - 1000) * 0.001f + 0.0005f);
        const float initial = 0.25f;
        const int32_t block = 1 + random.below(700);

        std::string error;
        auto host = createAudioHost(*library, &error);
        host->setBlockSize(block);
        set(*host, "Filter Type", "Custom");
        set(*host, "Quality", "Fast Modulation");
        set(*host, "a0", "0.1");
        set(*host, "a1", "ramp:0:0:1");
        host->setSource(host->findPin("Input"), makeEdges(initial, edges));
        // Renders of any length, so that blocks end anywhere, short ones included.
        int64_t left = 6000;
        while (left > 0) {
            const int64_t frames = std::min<int64_t>(left, 1 + random.below(3 * block));
            host->run(frames);
            left -= frames;
        }
        std::vector<float> expected(6000);
        makeEdges(initial, edges)->fill(0, expected.data(), 6000);
        const std::vector<float>& got = host->output(host->findPin("Output"));
        ASSERT_EQ(got.size(), expected.size());
        const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
        EXPECT_TRUE(differ.first == got.end()) << "round " << round << ", block " << block << ": first differs at frame "
                                               << (differ.first - got.begin());
    }
}

TEST(Streaming, FilesGoInAndOutInPiecesOfAnySize)
{
    const std::string path = scratchPath("modhost_streaming").string() + ".wav";
    // Longer than two chunks, so that reading and writing both cross chunk boundaries.
    const size_t frames = 2 * kFileChunkFrames + 123;
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i) samples[i] = static_cast<float>(i % 1000) * 0.001f - 0.5f;

    test_support::Random random{7};
    std::string error;
    auto writer = AudioWriter::openWav(path, 48000, 1, &error);
    ASSERT_TRUE(writer) << error;
    for (size_t at = 0; at < frames;) {
        const size_t n = std::min<size_t>(frames - at, 1 + static_cast<size_t>(random.below(random.chance(10) ? 200000 : 300)));
        ASSERT_TRUE(writer->write(samples.data() + at, n, &error)) << error;
        at += n;
    }
    ASSERT_TRUE(writer->close(&error)) << error;
    ASSERT_TRUE(writer->publish(&error)) << error;

    int64_t length = -1;
    auto source = openFileSource(path, &length, &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(length, static_cast<int64_t>(frames));
    EXPECT_TRUE(source->streaming());
    std::vector<float> read(frames + 500, 1.0f);
    for (size_t at = 0; at < read.size();) {
        const auto n = static_cast<int32_t>(std::min<size_t>(read.size() - at, 1 + static_cast<size_t>(random.below(5000))));
        source->fill(static_cast<int64_t>(at), read.data() + at, n);
        at += static_cast<size_t>(n);
    }
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), read.begin()));
    for (size_t i = frames; i < read.size(); ++i) ASSERT_EQ(read[i], 0.0f) << "after the end, " << i;
    source.reset();  // closes the file, which Windows removes only then
    std::filesystem::remove(path);
}

TEST(Streaming, TheProgressBarShowsOnATerminalOnceARenderRunsLong)
{
    struct Case {
        bool terminal;
        double seconds_per_block;  // of the fake clock
        bool shown;
    };
    const Case cases[] = {
        // 10 minutes of audio in blocks of 1024 frames: 25840 blocks.
        {true, 0.001, true},      // 26 s in all
        {true, 0.00003, false},   // done within 0.8 s
        {false, 0.001, false},    // a file or a pipe stays clean
    };
    for (const Case& c : cases) {
        FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        double now = 0.0;
        {
            ProgressBar bar(out, c.terminal, 44100.0, [&now] { return now; });
            const int64_t total = 44100 * 600, block = 1024;
            for (int64_t done = block; done <= total; done += block) {
                now += c.seconds_per_block;
                bar.update(done, total);
            }
        }
        std::rewind(out);
        std::string text;
        for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
        std::fclose(out);
        EXPECT_EQ(text.find("%") != std::string::npos, c.shown) << text;
        if (c.shown) {
            EXPECT_NE(text.find("of 10:00"), std::string::npos) << text;
            // Finished, the line is wiped: it ends in a carriage return after blanks.
            EXPECT_EQ(text.back(), '\r');
        }
    }
}
