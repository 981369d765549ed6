// The host's one way of writing a user's file: the name keeps its old bytes until a
// whole new file is closed and renamed over it, nothing is left behind on failure, and
// no output may be one of the run's inputs or another output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "modhost/audio_io.h"
#include "modhost/output_check.h"
#include "modhost/output_file.h"
#include "scratch_folder.h"
#include "support/bits.h"

using namespace modhost;
namespace fs = std::filesystem;

namespace {

// Exercises the output writers and the output check on real files in a scratch folder. Most tests
// put "earlier" bytes under a name, take a writer through open, write, close and publish, or stop
// part way, and then compare the name's bytes and the folder's listing. The listing exposes a
// stray temporary that the bytes alone would not show. Writers must be closed before they are
// published, and only publishing may change what the name holds.
class OutputFiles : public ScratchTest {
protected:
    OutputFiles() : ScratchTest("modhost_output_files_") {}
    std::string file(const char* name) const { return (dir / name).string(); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir)) all.push_back(entry.path().filename().string());
        // Directory iteration has no set order, so the names are sorted to compare with a literal
        // list.
        std::sort(all.begin(), all.end());
        return all;
    }
    // A file that cannot be opened reads as an empty string, so a vanished file fails a comparison
    // with "earlier" rather than raising an error. Binary mode keeps line endings as they are on
    // disk.
    static std::string bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(OutputFiles, TheNameKeepsItsBytesUntilTheNewFileIsPublished)
{
    const std::string path = file("take.txt");
    // The unnamed stream is destroyed at the end of the statement, so these bytes are flushed and
    // the file is closed before the writer opens the same name.
    std::ofstream(path) << "earlier";
    std::string error;
    auto out = OutputFile::open(path, &error);
    ASSERT_TRUE(out) << error;
    ASSERT_TRUE(out->write("new bytes"));
    EXPECT_EQ(bytes(path), "earlier");
    ASSERT_TRUE(out->close(&error)) << error;
    // Closing finishes the new file but does not put it under the name; a caller that stops here
    // still has the earlier bytes.
    EXPECT_EQ(bytes(path), "earlier");
    ASSERT_TRUE(out->publish(&error)) << error;
    EXPECT_EQ(bytes(path), "new bytes");
    EXPECT_EQ(names(), std::vector<std::string>{"take.txt"});
}

TEST_F(OutputFiles, AnAbandonedOrFailedFileLeavesTheNameAndNoTemporary)
{
    struct Case {
        const char* what;
        uint64_t disk_bytes;  // 0: no limit
        bool close;
    };
    // The text written below is 20 bytes long, so a limit of 4 makes the write, the close and the
    // publish all fail, while 0 leaves the variable unset and the first two cases are given up by
    // choice.
    const Case cases[] = {{"abandoned while writing", 0, false},
                          {"abandoned after close", 0, true},
                          {"the disk full", 4, true}};
    for (const Case& c : cases) {
        const std::string path = file("kept.txt");
        std::ofstream(path) << "earlier";
        {
#if defined(_WIN32)
            if (c.disk_bytes) _putenv_s("MODHOST_TEST_DISK_BYTES", std::to_string(c.disk_bytes).c_str());
#else
            // The limit is set only around open and cleared before the first write, so the write
            // below fails only if the limit was picked up by then. Clearing it ahead of the
            // assertion also keeps it from leaking into later tests if opening fails.
            if (c.disk_bytes) ::setenv("MODHOST_TEST_DISK_BYTES", std::to_string(c.disk_bytes).c_str(), 1);
#endif
            std::string error;
            auto out = OutputFile::open(path, &error);
#if defined(_WIN32)
            _putenv_s("MODHOST_TEST_DISK_BYTES", "");
#else
            ::unsetenv("MODHOST_TEST_DISK_BYTES");
#endif
            ASSERT_TRUE(out) << error;
            const bool written = out->write("more than four bytes");
            EXPECT_EQ(written, c.disk_bytes == 0) << c.what;
            if (c.close) {
                const bool closed = out->close(&error);
                EXPECT_EQ(closed, c.disk_bytes == 0) << c.what;
                if (c.disk_bytes) {
                    EXPECT_NE(error.find("kept.txt"), std::string::npos) << error;
                    // A failed close must also bar publishing, or a truncated file would replace
                    // the whole one.
                    EXPECT_FALSE(out->publish(&error)) << c.what;
                }
            }
        }
        // The writer went out of scope with the block above, so these checks see the folder after
        // its destructor has run.
        EXPECT_EQ(bytes(path), "earlier") << c.what;
        EXPECT_EQ(names(), std::vector<std::string>{"kept.txt"}) << c.what;
    }
}

TEST_F(OutputFiles, WhatCannotTakeAFileIsRefusedAtOnce)
{
    const std::string folder = file("folder");
    fs::create_directories(folder);
    std::string error;
    for (const std::string& path : {folder, file("missing/x.txt")}) {
        EXPECT_FALSE(canWriteFile(path, &error)) << path;
        EXPECT_FALSE(OutputFile::open(path, &error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    // Asking about a new name must not create it: the listing below still holds the folder alone.
    EXPECT_TRUE(canWriteFile(file("new.txt"), &error)) << error;
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

#if !defined(_WIN32)
TEST_F(OutputFiles, ALinkKeepsPointingAtItsFileAndADeviceIsWrittenInPlace)
{
    const std::string target = file("target.txt"), link = file("link.txt");
    std::ofstream(target) << "earlier";
    fs::create_symlink(target, link);
    std::string error;
    ASSERT_TRUE(writeWholeFile(link, "through the link", &error)) << error;
    // A rename onto the link's own name would replace the link with a plain file and leave the
    // target's old bytes, so both the link and its target are checked.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(bytes(target), "through the link");

    EXPECT_TRUE(writeWholeFile("/dev/null", "anything", &error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // This device opens normally but reports a full disk on writing, so the failure has to come
    // from the write and not from the open.
    EXPECT_FALSE(writeWholeFile("/dev/full", "anything", &error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}
#endif

TEST_F(OutputFiles, AnOutputThatIsAnInputOrAnotherOutputIsRefusedHoweverItIsSpelled)
{
    const std::string patch = file("patch.json"), source = file("in.wav");
    std::ofstream(patch) << "{}";
    std::ofstream(source) << "RIFF";
    fs::create_directories(dir / "out");
    // A hard link shares no spelling with the source, so comparing normalised paths cannot match
    // them; the file's identity has to be compared.
    const std::string hard_link = file("linked.wav");
    fs::create_hard_link(source, hard_link);
    const std::vector<NamedFile> inputs{{patch, "the patch"}, {source, "the file source"}};
    const std::string spelled_again = (dir / "out" / ".." / "patch.json").string();
    struct Case {
        std::vector<NamedFile> outputs;
        const char* refusal;  // nullptr: allowed
    };
    // The clashing outputs do not exist yet, so there is no file identity to compare: out/s.wav
    // and out/../out/s.wav must be matched through their folder and name.
    const Case cases[] = {
        {{{spelled_again, "output"}}, "is the patch"},
        {{{hard_link, "output"}}, "is the file source"},
        {{{file("a.wav"), "--wav"}, {file("a.wav"), "--csv"}}, "are one file"},
        {{{file("out/s.wav"), "output"}, {(dir / "out" / ".." / "out" / "s.wav").string(), "output"}}, "are one file"},
        {{{file("nowhere/s.wav"), "output"}}, "does not exist"},
        {{{file("out"), "output"}}, "is a folder"},
        {{{file("a.wav"), "--wav"}, {file("a.csv"), "--csv"}}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string why = outputsRefusal(c.outputs, inputs);
        if (!c.refusal)
            EXPECT_EQ(why, "") << c.outputs.front().path;
        else
            EXPECT_NE(why.find(c.refusal), std::string::npos) << c.outputs.front().path << ": " << why;
    }
}

TEST_F(OutputFiles, AudioWritersPublishOnlyAWholeFile)
{
    using Open = std::unique_ptr<AudioWriter> (*)(const std::string&, std::string*);
    // The lambda supplies openWav's two extra arguments; capturing nothing, it converts to the
    // same plain function pointer type as the other two.
    const Open opens[] = {[](const std::string& p, std::string* e) { return AudioWriter::openWav(p, 8000, 1, e); },
                          AudioWriter::openCsv, AudioWriter::openRaw};
    const std::vector<float> samples(1000, 0.25f);
    for (const Open open : opens) {
        const std::string path = file("audio");
        std::ofstream(path) << "earlier";
        std::string error;
        auto writer = open(path, &error);
        ASSERT_TRUE(writer) << error;
        ASSERT_TRUE(writer->write(samples.data(), samples.size(), &error)) << error;
        ASSERT_TRUE(writer->close(&error)) << error;
        EXPECT_EQ(bytes(path), "earlier");
        ASSERT_TRUE(writer->publish(&error)) << error;
        // The bound is 1000 * 4 = 4000 bytes, the size of the bare float samples, so a file cut
        // short fails in the raw format too, which has no header to make up the difference.
        EXPECT_GT(bytes(path).size(), samples.size() * 4 - 1);
        EXPECT_EQ(names(), std::vector<std::string>{"audio"});
    }
}

// The CSV writer's lines against printf's: random bit patterns (every binade, denormals,
// infinities, NaNs of either sign), values printf rounds at the ninth digit, and frames up
// to the largest count; then a written file, line by line.
TEST_F(OutputFiles, CsvLinesAreThoseOfPrintf)
{
    // A fixed seed gives the same bit patterns on each run, so a failing value can be reproduced.
    std::mt19937_64 random(20261225);
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 1e-45f, -1e-45f, 1.17549435e-38f,
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(), 999999999.0f, 0.999999999f, 1e16f, 123456.789f};
    for (int i = 0; i < 200000; ++i) values.push_back(test_support::floatOfBits(static_cast<uint32_t>(random())));
    std::uniform_real_distribution<float> audio(-1.0f, 1.0f);
    for (int i = 0; i < 50000; ++i) values.push_back(audio(random));
    for (size_t i = 0; i < values.size(); ++i) {
        // Frames rotate through three kinds: the index itself, 64 random bits, and counts just
        // under the maximum. For example, i = 3 gives 3, i = 4 a random number, and i = 5 the
        // maximum less 5, which has 20 digits.
        const uint64_t frame = i % 3 == 0 ? i : i % 3 == 1 ? random() : std::numeric_limits<uint64_t>::max() - i;
        char fast[kCsvLineMax], plain[kCsvLineMax];
        const size_t n = csvLine(fast, frame, values[i]);
        // Text is compared, not numbers, because NaN equals nothing and -0 equals 0. The strings
        // are built from the returned lengths, so neither buffer needs a terminator.
        ASSERT_EQ(std::string(fast, n), std::string(plain, csvLinePlain(plain, frame, values[i])))
            << "bits " << test_support::bits(values[i]);
    }

    const std::string path = file("lines.csv");
    std::string error;
    ASSERT_TRUE(writeCsv(path, values, &error)) << error;
    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "frame,value");
    for (size_t i = 0; i < values.size(); ++i) {
        char plain[kCsvLineMax];
        ASSERT_TRUE(std::getline(in, line)) << "line " << i;
        // getline drops the newline that csvLinePlain includes, so it is put back. Here the frame
        // is the row's index, counted from 0 after the heading.
        ASSERT_EQ(line + '\n', std::string(plain, csvLinePlain(plain, i, values[i])));
    }
    // One more read must fail, which shows that nothing follows the last sample's line.
    EXPECT_FALSE(std::getline(in, line));
}

#if !defined(_WIN32)
// Past 4 GiB a WAV is written as RF64, whose sizes are 64 bits wide, rather than as a
// plain WAV whose 32-bit sizes wrap (1100 s at 1 MHz would read back as 26 s). Below 4 GiB
// it stays a plain WAV that every reader takes. (The Windows build refuses such a render
// before it starts: the command-line tests show it.)
TEST_F(OutputFiles, AWavPastFourGibibytesIsWrittenAsRf64)
{
    const std::string path = file("long.wav");
    // 2^30 frames of 4 bytes are exactly 2^32 bytes, one more than a 32-bit size can hold; the
    // extra 12345 frames add 49380 bytes.
    const int64_t frames = (int64_t{1} << 30) + 12345;  // 4 GiB of samples and a little more
    // One block of 2^24 floats, 64 MiB, is written 64 times and then once for the last 12345
    // frames, so the samples never sit in memory as a whole.
    const std::vector<float> block(size_t{1} << 24, 0.5f);
    std::string error;
    auto writer = AudioWriter::openWav(path, 1000000, 1, &error);
    ASSERT_TRUE(writer) << error;
    for (int64_t done = 0; done < frames;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(frames - done, static_cast<int64_t>(block.size())));
        ASSERT_TRUE(writer->write(block.data(), n, &error)) << error;
        done += static_cast<int64_t>(n);
    }
    ASSERT_TRUE(writer->close(&error) && writer->publish(&error)) << error;
    writer.reset();
    std::ifstream in(path, std::ios::binary);
    // Only the four leading bytes are read here, since bytes() would load the whole file of over 4
    // GiB.
    char riff[4] = {};
    in.read(riff, 4);
    EXPECT_EQ(std::string(riff, 4), "RF64");
    auto reader = AudioReader::open(path, &error);
    ASSERT_TRUE(reader) << error;
    // The count has to survive the round trip in full; sizes wrapped to 32 bits would leave just
    // the 12345 frames past 4 GiB.
    EXPECT_EQ(reader->frames(), frames);
    reader.reset();
    // The reader is released first, then the large file is removed so that the short one starts
    // from a free name.
    fs::remove(path);

    ASSERT_TRUE(writeWavFloat(path, std::vector<float>(1000, 0.5f), 1000000, &error)) << error;
    EXPECT_EQ(bytes(path).substr(0, 4), "RIFF");
}
#endif

}  // namespace
