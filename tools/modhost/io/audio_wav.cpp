// WAV files read and written by the tool itself, the same on every target: 32-bit float
// output, RF64 past 4 GiB; input of 8-, 16-, 24- and 32-bit PCM and 32- and 64-bit float,
// plain or RF64, any channel count, the first channel taken. It is the common case done
// without a library (a render loads none); other files go to openOtherAudio.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "modhost/audio_io.h"
#include "modhost/files.h"
#include "modhost/other_audio.h"
#include "modhost/output_file.h"
#include "modhost/wav_format.h"

namespace modhost {
namespace {

// Reads WAV files as the first channel's floats, and writes float WAV files. AudioReader::open
// walks the chunks up to the sample data, then hands the file, standing at the first sample, to a
// WavReader; a file that is no WAV, or has another sample format, goes to openOtherAudio.
// AudioWriter::openWav writes a header for zero frames, WavWriter gathers samples behind it, and
// close writes the header again with the final count. The header therefore has one fixed length,
// whether plain or RF64.
bool fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

void put16(unsigned char* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
// Low byte first: 0x12345678 is stored as 78 56 34 12.
void put32(unsigned char* p, uint32_t v) { put16(p, v & 0xFFFF), put16(p + 2, v >> 16); }
uint32_t get16(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

constexpr uint32_t kFormatPcm = 1, kFormatFloat = 3, kFormatExtensible = 0xFFFE;
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;  // RF64's 32-bit sizes, whose true values are in ds64

void put64(unsigned char* p, uint64_t v) { put32(p, static_cast<uint32_t>(v)), put32(p + 4, static_cast<uint32_t>(v >> 32)); }
uint64_t get64(const unsigned char* p) { return get32(p) | (uint64_t{get32(p + 4)} << 32); }

// Owns the output file and a byte buffer in front of it. Samples reach the file when the buffer is
// full or at close, and the header's sizes are right only after close.
class WavWriter final : public AudioWriter {
public:
    WavWriter(std::unique_ptr<OutputFile> file, int rate, int channels)
        : m_file(std::move(file)), m_path(m_file->path()), m_rate(rate), m_channels(channels)
    {
        m_buffer.reserve(kFileChunkFrames * sizeof(float));
    }
    bool writeHeader()
    {
        // Called at open, to take up the header's room, and at close, with the real count. The
        // last seek returns to the end of the file, so that samples written next follow what is
        // there instead of overwriting it.
        const auto header = floatWavHeader(m_frames, m_rate, m_channels);
        return m_file->seek(0) && m_file->write(header.data(), header.size()) && m_file->seek(m_file->size());
    }
    bool write(const float* frames, size_t count, std::string* error) override
    {
        const size_t values = count * static_cast<size_t>(m_channels);
        // RF64's sizes are 64 bits wide, the file's offsets signed.
        if (m_frames + count > (uint64_t{INT64_MAX} - kWavHeaderBytes) / (4u * static_cast<uint64_t>(m_channels)))
            return fail(error, m_path + ": a WAV file holds at most 2^63 bytes");
        // WAV is little-endian, as both targets are: the samples go in as their bytes, a
        // buffer's room at a time.
        static_assert(std::endian::native == std::endian::little);
        const auto* bytes = reinterpret_cast<const unsigned char*>(frames);
        for (size_t left = values * 4; left > 0;) {
            // The buffer is emptied only when more bytes are waiting, so a block that exactly
            // fills it stays there until the next write or close.
            if (m_buffer.size() == m_buffer.capacity() && !flush()) return fail(error, m_file->error());
            const size_t take = std::min(left, m_buffer.capacity() - m_buffer.size());
            m_buffer.insert(m_buffer.end(), bytes, bytes + take);
            bytes += take;
            left -= take;
        }
        // Counts frames accepted, including those still in the buffer; close flushes before it
        // puts this number in the header.
        m_frames += count;
        return true;
    }
    bool close(std::string* error) override
    {
        if (!flush() || !writeHeader()) return fail(error, m_file->error());
        return m_file->close(error);
    }
    bool publish(std::string* error) override { return m_file->publish(error); }

private:
    bool flush()
    {
        const bool ok = m_file->write(m_buffer.data(), m_buffer.size());
        // clear keeps the capacity, which write uses as the size of a full buffer. The bytes are
        // dropped even if the write failed.
        m_buffer.clear();
        return ok;
    }

    std::unique_ptr<OutputFile> m_file;
    std::vector<unsigned char> m_buffer;
    std::string m_path;
    int m_rate, m_channels;
    uint64_t m_frames = 0;
};

// Takes over a file that stands at its first sample, and closes it. The constructor relies on open
// having checked the format, a channel count above zero and a bit depth of whole bytes.
class WavReader final : public AudioReader {
public:
    WavReader(FILE* file, int rate, int channels, uint32_t format, int bits, int64_t frames)
        : m_file(file), m_rate(rate), m_channels(channels), m_format(format), m_bytes(bits / 8), m_frames(frames),
          // At least one frame, however many channels the header claims, so that every
          // read moves on.
          m_buffer(std::max<size_t>(size_t{1} << 14, static_cast<size_t>(m_bytes) * static_cast<size_t>(channels)))
    {
    }
    ~WavReader() override { std::fclose(m_file); }
    int sampleRate() const override { return m_rate; }
    int64_t frames() const override { return m_frames; }
    size_t read(float* samples, size_t count) override
    {
        // Stops at the end of the sample data, so that chunks after it are not decoded as sound.
        count = std::min<size_t>(count, static_cast<size_t>(m_frames - m_read));
        // One channel of little-endian floats is already what the caller wants: read it in place.
        if (m_format == kFormatFloat && m_bytes == 4 && m_channels == 1) {
            static_assert(std::endian::native == std::endian::little);
            const size_t got = std::fread(samples, 4, count, m_file);
            m_read += static_cast<int64_t>(got);
            return got;
        }
        const size_t frame_bytes = static_cast<size_t>(m_bytes) * static_cast<size_t>(m_channels);
        size_t done = 0;
        while (done < count) {
            // Whole frames only: 24-bit stereo has 6-byte frames, so a 16384-byte buffer takes
            // 2730 of them at a time.
            const size_t want = std::min(count - done, m_buffer.size() / frame_bytes);
            const size_t got = std::fread(m_buffer.data(), frame_bytes, want, m_file);
            // The pointer is at the start of a frame, where the first channel's sample lies; the
            // other channels are passed over.
            for (size_t i = 0; i < got; ++i) samples[done + i] = decode(m_buffer.data() + i * frame_bytes);
            done += got;
            m_read += static_cast<int64_t>(got);
            if (got < want) break;
        }
        return done;
    }

private:
    float decode(const unsigned char* p) const
    {
        if (m_format == kFormatFloat) {
            if (m_bytes == 4) {
                // The bits are put together as an integer and copied into the float, which avoids
                // an unaligned or wrongly typed read of the buffer.
                const uint32_t bits = get32(p);
                float v;
                std::memcpy(&v, &bits, 4);
                return v;
            }
            const uint64_t bits = get32(p) | (uint64_t{get32(p + 4)} << 32);
            double v;
            std::memcpy(&v, &bits, 8);
            return static_cast<float>(v);
        }
        switch (m_bytes) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
        // gives 0.9921875.
        case 1: return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 2: return static_cast<int16_t>(get16(p)) / 32768.0f;
        // The three bytes go to the top of a 32-bit word, so that the sample's sign bit becomes
        // the word's. Bytes 00 00 40 make 0x40000000, which divided by 2^31 is 0.5.
        case 3: return static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24)) / 2147483648.0f;
        // Divided as a double and rounded once to float; the largest positive sample rounds to
        // 1.0.
        default: return static_cast<float>(static_cast<int32_t>(get32(p)) / 2147483648.0);
        }
    }

    FILE* m_file;
    int m_rate, m_channels;
    uint32_t m_format;
    int m_bytes;
    int64_t m_frames;
    int64_t m_read = 0;
    std::vector<unsigned char> m_buffer;
};

// To an absolute position, past 2 GiB too.
bool skip(FILE* file, int64_t to)
{
#if defined(_WIN32)
    return _fseeki64(file, to, SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(to), SEEK_SET) == 0;
#endif
}

}  // namespace

std::unique_ptr<AudioWriter> AudioWriter::openWav(const std::string& path, int sample_rate, int channels, std::string* error)
{
    auto file = OutputFile::open(path, error);
    if (!file) return nullptr;
    // Blocks gather in a chunk-sized buffer, so that the system is called seldom.
    auto writer = std::make_unique<WavWriter>(std::move(file), sample_rate, channels);
    // Leaves the file position just after the header, where the first flush must write.
    if (!writer->writeHeader()) {
        fail(error, "cannot write " + path);
        return nullptr;
    }
    return writer;
}

std::array<unsigned char, kWavHeaderBytes> floatWavHeader(uint64_t frames, int sample_rate, int channels)
{
    std::array<unsigned char, kWavHeaderBytes> header{};
    unsigned char* h = header.data();
    const uint64_t data_bytes = frames * 4u * static_cast<uint64_t>(channels);
    // The RIFF size leaves out its own first 8 bytes, the tag and the size field.
    const uint64_t riff_bytes = kWavHeaderBytes - 8 + data_bytes;
    // 0xFFFFFFFF marks a size held in ds64, so the largest size written plainly is 0xFFFFFFFE.
    const bool rf64 = riff_bytes > kUnknownSize - 1;
    auto size32 = [&](uint64_t size) { return rf64 ? kUnknownSize : static_cast<uint32_t>(size); };
    std::memcpy(h, rf64 ? "RF64" : "RIFF", 4);
    put32(h + 4, size32(riff_bytes));
    std::memcpy(h + 8, "WAVE", 4);
    // JUNK is a chunk that readers skip. It holds the 28 bytes ds64 needs, so close can turn the
    // file into RF64 without moving a sample.
    std::memcpy(h + 12, rf64 ? "ds64" : "JUNK", 4);
    put32(h + 16, 28);
    if (rf64) put64(h + 20, riff_bytes), put64(h + 28, data_bytes), put64(h + 36, frames);  // no table: h + 44 is 0
    std::memcpy(h + 48, "fmt ", 4);
    put32(h + 52, 18);
    put16(h + 56, kFormatFloat);
    put16(h + 58, static_cast<uint32_t>(channels));
    put32(h + 60, static_cast<uint32_t>(sample_rate));
    // Bytes per second: 48000 Hz in stereo gives 48000 * 4 * 2 = 384000.
    put32(h + 64, static_cast<uint32_t>(sample_rate) * 4u * static_cast<uint32_t>(channels));
    put16(h + 68, static_cast<uint32_t>(4 * channels));
    put16(h + 70, 32);
    put16(h + 72, 0);
    std::memcpy(h + 74, "fact", 4);
    put32(h + 78, 4);
    // The frame count follows the same rule as the sizes: in RF64 it is the marker, and the true
    // count is in ds64.
    put32(h + 82, size32(frames));
    std::memcpy(h + 86, "data", 4);
    put32(h + 90, size32(data_bytes));
    return header;
}

// Returns from inside the chunk loop. Each failure after the file is opened closes it through
// refuse or other; on success the WavReader owns it. The variable "at" must follow every chunk,
// since both the skips and the final frame count are worked out from it.
std::unique_ptr<AudioReader> AudioReader::open(const std::string& path, std::string* error)
{
    FILE* file = openInputFile(path, "audio file", error);
    if (!file) return nullptr;
    const int64_t file_bytes = openFileSize(file);
    int64_t at = 12;  // the byte the next chunk header starts at
    std::setvbuf(file, nullptr, _IOFBF, kFileChunkFrames * sizeof(float));
    auto refuse = [&](const char* why) -> std::unique_ptr<AudioReader> {
        std::fclose(file);
        fail(error, path + ": " + why);
        return nullptr;
    };
    // What this reader does not take goes to the other formats' reader, whose own
    // message explains a file that nothing reads.
    auto other = [&](const char* why) -> std::unique_ptr<AudioReader> {
        std::fclose(file);
        return openOtherAudio(path, why, error);
    };
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, file) != 12 ||
        (std::memcmp(riff, "RIFF", 4) != 0 && std::memcmp(riff, "RF64", 4) != 0) || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return other("not a WAV file");
    const bool rf64 = std::memcmp(riff, "RF64", 4) == 0;
    uint64_t rf64_data_bytes = 0;
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    bool have_format = false;
    for (;;) {
        unsigned char chunk[8];
        // The end of the file, or less than a whole chunk header, before any data chunk ends the
        // search here.
        if (std::fread(chunk, 1, 8, file) != 8) return refuse("no audio data");
        const uint32_t size = get32(chunk + 4);
        at += 8;
        if (rf64 && std::memcmp(chunk, "ds64", 4) == 0) {
            unsigned char d[24];
            if (size < 24 || std::fread(d, 1, 24, file) != 24) return refuse("bad ds64 chunk");
            // The chunk starts with the 64-bit RIFF size; the data size is the second field, at
            // byte 8.
            rf64_data_bytes = get64(d + 8);
            at += size + (size & 1);
            // Passes whatever follows the 24 bytes read, such as the table length.
            if (!skip(file, at)) return refuse("bad ds64 chunk");
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char f[40] = {};
            // Reads at most 40 bytes, enough for the extensible form; a shorter chunk leaves the
            // rest of the array zero.
            if (size < 16 || std::fread(f, 1, std::min<uint32_t>(size, 40), file) != std::min<uint32_t>(size, 40))
                return refuse("bad format chunk");
            // Chunks start on even offsets: a size of 18 moves on by 18, and 19 by 20.
            at += size + (size & 1);
            if (!skip(file, at)) return refuse("bad format chunk");
            format = get16(f);
            channels = get16(f + 2);
            rate = get32(f + 4);
            bits = get16(f + 14);
            // The extensible form keeps the real format code in the first two bytes of its
            // subformat, at 24, hence the 26 bytes required. A shorter chunk keeps 0xFFFE, which
            // the data branch passes to the other reader.
            if (format == kFormatExtensible && size >= 26) format = get16(f + 24);
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return refuse("data before the format");
            const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool real = format == kFormatFloat && (bits == 32 || bits == 64);
            if (!(pcm || real)) return other("a WAV sample format this reader does not take");
            // The reader holds the rate as an int, and a zero channel count would make the frame
            // size below zero bytes.
            if (channels == 0 || rate == 0 || rate > 0x7FFFFFFF) return refuse("unsupported sample format");
            // The ds64 size counts only where the 32-bit field holds the marker; an RF64 file with
            // a plain size here keeps that size.
            const uint64_t claimed = rf64 && size == kUnknownSize ? rf64_data_bytes : size;
            // A header may claim more than the file holds (a cut file, or a hostile one):
            // the frames are what both allow.
            const int64_t held = file_bytes < 0 ? 0 : std::max<int64_t>(0, file_bytes - at);
            // The division drops an incomplete last frame: with 1000 bytes claimed, 903 held and
            // 4-byte frames, 225 frames remain.
            const int64_t frames = static_cast<int64_t>(std::min<uint64_t>(claimed, static_cast<uint64_t>(held))) /
                                   (bits / 8 * channels);
            return std::make_unique<WavReader>(file, static_cast<int>(rate), static_cast<int>(channels), format,
                                               static_cast<int>(bits), frames);
        } else {
            at += size + (size & 1);
            // Seeking past the end of a file can succeed, so the position is compared with the
            // file's size first. A chunk ending exactly at the end passes, and the next header
            // read then reports no audio data.
            if (at > file_bytes || !skip(file, at)) return refuse("truncated");
        }
    }
}

}  // namespace modhost
