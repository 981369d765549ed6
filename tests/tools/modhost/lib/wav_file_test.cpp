// The tool's own WAV reader and writer, the same on both targets. Natively libsndfile is
// the judge: every file the reader takes reads as libsndfile reads it, and libsndfile
// reads back what the writer wrote, bit for bit; other formats go through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "modhost/audio_io.h"
#include "modhost/wav_format.h"
#include "scratch_folder.h"
#include "support/bits.h"

#if !defined(_WIN32)
#include <sndfile.h>
#endif

using namespace modhost;
namespace fs = std::filesystem;

namespace {

// Writes the low `bytes` bytes of `v`, lowest first, and drops the rest: le(0x3F000000, 4) gives
// 00 00 00 3F. `bytes` is at most 8, since a shift by 64 or more is undefined.
std::string le(uint64_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
// The inverse of le(): it starts at the highest byte and shifts each lower one in beneath it. The
// bytes are unsigned, so one of 0x80 or more brings no sign bits into the value.
uint64_t leAt(const unsigned char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A WAV file as another program might write it.
struct WavShape {
    uint16_t format = 3;  // 1 PCM, 3 float
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 32;
    bool extensible = false;
    bool rf64 = false;
    std::string chunks_before_fmt, chunks_before_data;  // whole chunks, padded
};

// The size field counts the body alone, without the pad byte that brings an odd body to an even
// length: a body of 5 bytes states 5 and takes 4 + 4 + 5 + 1 = 14.
std::string chunk(const std::string& id, const std::string& body)
{
    return id + le(body.size(), 4) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string wavFile(const WavShape& s, const std::string& data)
{
    const uint32_t block = s.channels * (s.bits / 8);
    // The rate is widened before the product, which le() then cuts to its field. The frame size is
    // cut too: 65535 channels of 64 bits make 524280 bytes, stated as 65528, so for such a file
    // this field does not give the true frame size.
    std::string fmt = le(s.extensible ? 0xFFFE : s.format, 2) + le(s.channels, 2) + le(s.rate, 4) +
                      le(uint64_t{s.rate} * block, 4) + le(block, 2) + le(s.bits, 2);
    // The extensible form puts 0xFFFE in the format field and the real code in the extension. Its
    // stated length of 22 covers what follows it: 2 + 4 + 2 + 14 bytes. The string needs its
    // explicit length because it holds zero bytes.
    if (s.extensible)
        fmt += le(22, 2) + le(s.bits, 2) + le(0, 4) + le(s.format, 2) +
               std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    std::string body = s.chunks_before_fmt + chunk("fmt ", fmt) + s.chunks_before_data;
    if (s.rf64) {
        // Counts everything after the first 8 bytes of the file: "WAVE" (4), the ds64 chunk (8 of
        // header and 28 of body), the other chunks, the data chunk's header (8) and the samples.
        const uint64_t riff = 4 + 36 + body.size() + 8 + data.size();
        const std::string ds64 = chunk("ds64", le(riff, 8) + le(data.size(), 8) + le(data.size() / block, 8) + le(0, 4));
        // Both 32-bit sizes are all ones, which sends a reader to ds64 for the real ones. The data
        // header is written by hand because chunk() would state the true size.
        return "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64 + body + "data" + le(0xFFFFFFFF, 4) + data;
    }
    body += chunk("data", data);
    return "RIFF" + le(4 + body.size(), 4) + "WAVE" + body;
}

class WavFiles : public ScratchTest {
protected:
    WavFiles() : ScratchTest("modhost_wav_") {}
    std::string put(const std::string& name, const std::string& bytes) const
    {
        const std::string path = (dir / name).string();
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before a reader opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The first channel through the tool's reader, in reads of `step` frames.
    static std::vector<float> readAll(const std::string& path, size_t step, int* rate, std::string* error)
    {
        auto reader = AudioReader::open(path, error);
        std::vector<float> samples;
        if (!reader) return samples;
        *rate = reader->sampleRate();
        // Ends at the first read that comes back short: three frames in steps of 2 give 2, then 1.
        // A length that is a multiple of `step` takes one more read, which gives 0. `step` must be
        // at least 1, or the loop would not end.
        for (size_t got = step; got == step;) {
            const size_t at = samples.size();
            samples.resize(at + step);
            got = reader->read(samples.data() + at, step);
            // Cuts off the part of the step that was not filled, so that the count compared with
            // frames() below holds only samples really read.
            samples.resize(at + got);
        }
        EXPECT_EQ(static_cast<int64_t>(samples.size()), reader->frames()) << path;
        return samples;
    }
    // Comparing bits rather than floats tells -0 from 0 and lets a NaN equal itself.
    static std::vector<uint32_t> bitsOf(const std::vector<float>& samples)
    {
        std::vector<uint32_t> bits;
        bits.reserve(samples.size());
        for (float v : samples) bits.push_back(test_support::bits(v));
        return bits;
    }
};

TEST_F(WavFiles, TheHeaderBecomesRf64WhereItsSizesPass32Bits)
{
    struct Case {
        uint64_t frames;
        int channels;
        bool rf64;
    };
    // The largest plain file's RIFF size is 0xFFFFFFFE: 86 header bytes past the size field.
    const uint64_t plain_most = (0xFFFFFFFEull - (kWavHeaderBytes - 8)) / 4;
    // One frame past the limit, the data size (4294967212) still fits 32 bits but the RIFF size
    // does not, so the choice must rest on the RIFF size. The stereo case crosses the same limit
    // with half the frames, and in the last case the data alone is too large.
    const Case cases[] = {{0, 1, false}, {1000, 2, false}, {plain_most, 1, false}, {plain_most + 1, 1, true},
                          {plain_most / 2 + 1, 2, true}, {(uint64_t{1} << 30) + 12345, 1, true}};
    for (const Case& c : cases) {
        const auto h = floatWavHeader(c.frames, 48000, c.channels);
        const uint64_t data = c.frames * 4 * static_cast<uint64_t>(c.channels);
        SCOPED_TRACE(c.frames);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 4), c.rf64 ? "RF64" : "RIFF");
        // Both forms have a chunk of the same length here, so the later offsets checked below hold
        // for either.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 12), 4), c.rf64 ? "ds64" : "JUNK");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 86), 4), "data");
        EXPECT_EQ(leAt(h.data() + 56, 2), 3u);  // float
        EXPECT_EQ(leAt(h.data() + 58, 2), static_cast<uint64_t>(c.channels));
        if (c.rf64) {
            EXPECT_EQ(leAt(h.data() + 4, 4), 0xFFFFFFFFu);
            EXPECT_EQ(leAt(h.data() + 90, 4), 0xFFFFFFFFu);
            // The 64-bit sizes sit in ds64's body: the RIFF size, the data size, then the frame
            // count.
            EXPECT_EQ(leAt(h.data() + 20, 8), kWavHeaderBytes - 8 + data);
            EXPECT_EQ(leAt(h.data() + 28, 8), data);
            EXPECT_EQ(leAt(h.data() + 36, 8), c.frames);
        } else {
            // For 1000 stereo frames the data is 8000 bytes and this field 8086.
            EXPECT_EQ(leAt(h.data() + 4, 4), kWavHeaderBytes - 8 + data);
            EXPECT_EQ(leAt(h.data() + 90, 4), data);
            EXPECT_EQ(leAt(h.data() + 82, 4), c.frames);
        }
    }
}

TEST_F(WavFiles, Rf64AndWideFramesAreRead)
{
    std::string error;
    int rate = 0;
    // Three frames of RF64 floats, mono.
    WavShape rf64;
    rf64.rf64 = true;
    rf64.rate = 96000;
    // 0.5, -1 and the smallest denormal, which would come back as 0 if it were flushed on the way.
    const std::string three = le(0x3F000000, 4) + le(0xBF800000, 4) + le(0x00000001, 4);
    const auto samples = readAll(put("rf64.wav", wavFile(rf64, three)), 2, &rate, &error);
    EXPECT_EQ(bitsOf(samples), (std::vector<uint32_t>{0x3F000000, 0xBF800000, 0x00000001})) << error;
    EXPECT_EQ(rate, 96000);

    // A frame of 65535 doubles is wider than any read buffer: it is still read, a frame
    // at a time, rather than never.
    WavShape wide;
    wide.channels = 65535;
    wide.bits = 64;
    std::string data;
    for (int frame = 0; frame < 2; ++frame)
        for (int ch = 0; ch < wide.channels; ++ch) data += le(std::bit_cast<uint64_t>(ch == 0 ? 0.25 * (frame + 1) : 9.0), 8);
    const auto first = readAll(put("wide.wav", wavFile(wide, data)), 5, &rate, &error);
    EXPECT_EQ(first, (std::vector<float>{0.25f, 0.5f})) << error;
}

#if !defined(_WIN32)
// Owns a libsndfile handle for one scope. For reading, `info` starts zeroed and sf_open fills it
// in; for writing, the caller gives rate, channels and format in `with`. `file` stays null if
// opening fails, so tests check it first.
struct SndFile {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    explicit SndFile(const std::string& path, int mode = SFM_READ, SF_INFO with = {}) : info(with)
    {
        file = sf_open(path.c_str(), mode, &info);
    }
    ~SndFile()
    {
        if (file) sf_close(file);
    }
    std::vector<float> firstChannel()
    {
        std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
        // Shrinks the buffer to the frames really delivered, so a short read shows as a difference
        // in length and not as trailing zeros.
        frames.resize(static_cast<size_t>(sf_readf_float(file, frames.data(), info.frames)) * static_cast<size_t>(info.channels));
        std::vector<float> first;
        for (size_t i = 0; i < frames.size(); i += static_cast<size_t>(info.channels)) first.push_back(frames[i]);
        return first;
    }
};

TEST_F(WavFiles, EveryFileTheReaderTakesReadsAsLibsndfileReadsIt)
{
    // The fixed seed makes each run draw the same files, so a failing round can be repeated.
    std::mt19937 random(20261224);
    struct Form {
        uint16_t format, bits;
    };
    const Form forms[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}, {3, 64}};
    for (int round = 0; round < 300; ++round) {
        const Form form = forms[random() % std::size(forms)];
        WavShape s;
        s.format = form.format;
        s.bits = form.bits;
        s.channels = static_cast<uint16_t>(1 + random() % 3);
        s.rate = 1000 + random() % 200000;
        s.extensible = random() % 3 == 0;
        s.rf64 = random() % 4 == 0;
        // Chunks another program leaves, of odd and even sizes.
        // (libsndfile wants an RF64 file's format chunk straight after ds64, and misses the
        // pad byte of an odd chunk in one.)
        const auto size = [&] { return s.rf64 ? 2 * (random() % 5) : random() % 9; };
        for (uint32_t n = s.rf64 ? 0 : random() % 3; n > 0; --n) s.chunks_before_fmt += chunk("LIST", std::string(size(), 'x'));
        for (uint32_t n = random() % 3; n > 0; --n) s.chunks_before_data += chunk("junk", std::string(size(), 'y'));
        const size_t frames = random() % 3000;
        // Whole frames only, possibly none. 8-bit and 24-bit samples can give an odd number of
        // bytes.
        std::string data(frames * s.channels * (s.bits / 8), '\0');
        for (char& byte : data) byte = static_cast<char>(random());
        if (form.format == 3 && form.bits == 32 && random() % 2) {
            // Values a signal holds as well as random bit patterns: zeros, denormals, infinities.
            const uint32_t specials[] = {0, 0x80000000, 1, 0x807FFFFF, 0x7F800000, 0xFF800000, 0x3F800000};
            for (size_t i = 0; i + 4 <= data.size(); i += 4) std::memcpy(&data[i], &specials[random() % 7], 4);
        }
        const std::string path = put("r" + std::to_string(round) + ".wav", wavFile(s, data));
        SCOPED_TRACE("round " + std::to_string(round) + ": format " + std::to_string(s.format) + "/" +
                     std::to_string(s.bits) + ", " + std::to_string(s.channels) + " channels, " +
                     std::to_string(frames) + " frames" + (s.rf64 ? ", RF64" : "") + (s.extensible ? ", extensible" : ""));
        std::string error;
        int rate = 0;
        // Steps of 1 to 5000 against at most 2999 frames: some files come in one read, others in
        // many pieces.
        const auto ours = readAll(path, 1 + random() % 5000, &rate, &error);
        // readAll() returns no samples both for an empty file and for one that failed to open; the
        // error text tells them apart.
        ASSERT_TRUE(error.empty()) << error;
        SndFile theirs(path);
        ASSERT_TRUE(theirs.file) << sf_strerror(nullptr);
        EXPECT_EQ(rate, theirs.info.samplerate);
        EXPECT_EQ(bitsOf(ours), bitsOf(theirs.firstChannel()));
    }
}

TEST_F(WavFiles, LibsndfileReadsBackWhatTheWriterWrote)
{
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const int channels = 1 + static_cast<int>(random() % 2);
        const int rate = 8000 + static_cast<int>(random() % 100000);
        std::vector<float> frames((random() % 20000) * static_cast<size_t>(channels));
        for (float& v : frames) {
            // About one value in five is a positive denormal or zero, with bits below 0x800000;
            // the others are any bit pattern.
            v = test_support::floatOfBits(random() % 5 == 0 ? 0x00000001u * (random() % 0x800000) : random());
            if (v != v) v = -0.0f;  // a NaN read through a library may come back quiet
        }
        const std::string path = (dir / ("w" + std::to_string(round) + ".wav")).string();
        std::string error;
        auto writer = AudioWriter::openWav(path, rate, channels, &error);
        ASSERT_TRUE(writer) << error;
        for (size_t at = 0; at < frames.size() / static_cast<size_t>(channels);) {
            const size_t n = std::min<size_t>(1 + random() % 7000, frames.size() / static_cast<size_t>(channels) - at);
            // `at` and `n` count frames while the buffer holds interleaved samples, hence the
            // factor of `channels` in the offset.
            ASSERT_TRUE(writer->write(frames.data() + at * static_cast<size_t>(channels), n, &error)) << error;
            at += n;
        }
        // Closing comes before publishing, and a failed close skips it. Both must be done before
        // libsndfile opens the path.
        ASSERT_TRUE(writer->close(&error) && writer->publish(&error)) << error;
        SndFile back(path);
        ASSERT_TRUE(back.file) << sf_strerror(nullptr);
        EXPECT_EQ(back.info.samplerate, rate);
        EXPECT_EQ(back.info.channels, channels);
        std::vector<float> read(frames.size());
        EXPECT_EQ(sf_readf_float(back.file, read.data(), back.info.frames), back.info.frames);
        EXPECT_EQ(back.info.frames * channels, static_cast<sf_count_t>(frames.size()));
        EXPECT_EQ(bitsOf(read), bitsOf(frames)) << "round " << round;
    }
}

TEST_F(WavFiles, OtherFormatsAreReadThroughLibsndfile)
{
    const std::vector<float> samples{0.5f, -0.25f, 0.125f, 1.0f};
    struct Case {
        const char* name;
        int format;
    };
    for (const Case c : {Case{"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT}, Case{"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                         Case{"a.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW}}) {
        const std::string path = (dir / c.name).string();
        {
            // The inner scope closes the file, and so completes it, before readAll() opens it.
            SndFile out(path, SFM_WRITE, SF_INFO{0, 22050, 1, c.format, 0, 0});
            ASSERT_TRUE(out.file) << sf_strerror(nullptr);
            ASSERT_EQ(sf_writef_float(out.file, samples.data(), 4), 4);
        }
        std::string error;
        int rate = 0;
        const auto read = readAll(path, 3, &rate, &error);
        EXPECT_EQ(rate, 22050) << c.name << ": " << error;
        SndFile theirs(path);
        // Compared with libsndfile's own reading and not with `samples`, since 16-bit and u-law
        // coding do not keep every value exactly.
        EXPECT_EQ(read, theirs.firstChannel()) << c.name;
    }
    std::string error;
    EXPECT_FALSE(AudioReader::open(put("text.wav", "not audio at all"), &error));
    EXPECT_NE(error.find("not a WAV file"), std::string::npos) << error;
}
#endif

}  // namespace
