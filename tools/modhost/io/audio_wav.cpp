// WAV files read and written without libsndfile, for the target that has none: 32-bit
// float output; input of 8-, 16-, 24- and 32-bit PCM and 32- and 64-bit float, any
// channel count, the first channel taken.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "modhost/audio_io.h"
#include "modhost/files.h"
#include "modhost/output_file.h"

namespace modhost {
namespace {

bool fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

void put16(unsigned char* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void put32(unsigned char* p, uint32_t v) { put16(p, v & 0xFFFF), put16(p + 2, v >> 16); }
uint32_t get16(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }

constexpr uint32_t kFormatPcm = 1, kFormatFloat = 3, kFormatExtensible = 0xFFFE;
constexpr size_t kHeaderBytes = 58;  // RIFF, fmt (18), fact, data headers

class WavWriter final : public AudioWriter {
public:
    WavWriter(std::unique_ptr<OutputFile> file, int rate, int channels)
        : m_file(std::move(file)), m_path(m_file->path()), m_rate(rate), m_channels(channels)
    {
        m_buffer.reserve(kFileChunkFrames * sizeof(float));
    }
    bool writeHeader()
    {
        unsigned char h[kHeaderBytes] = {};
        const uint64_t data_bytes = m_frames * 4u * static_cast<uint64_t>(m_channels);
        std::memcpy(h, "RIFF", 4);
        put32(h + 4, static_cast<uint32_t>(kHeaderBytes - 8 + data_bytes));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put32(h + 16, 18);
        put16(h + 20, kFormatFloat);
        put16(h + 22, static_cast<uint32_t>(m_channels));
        put32(h + 24, static_cast<uint32_t>(m_rate));
        put32(h + 28, static_cast<uint32_t>(m_rate * 4 * m_channels));
        put16(h + 32, static_cast<uint32_t>(4 * m_channels));
        put16(h + 34, 32);
        put16(h + 36, 0);
        std::memcpy(h + 38, "fact", 4);
        put32(h + 42, 4);
        put32(h + 46, static_cast<uint32_t>(m_frames));
        std::memcpy(h + 50, "data", 4);
        put32(h + 54, static_cast<uint32_t>(data_bytes));
        return m_file->seek(0) && m_file->write(h, sizeof h) && m_file->seek(m_file->size());
    }
    bool write(const float* frames, size_t count, std::string* error) override
    {
        const size_t values = count * static_cast<size_t>(m_channels);
        // The sizes in the header are 32 bits wide.
        if (static_cast<int64_t>(m_frames + count) > longestWavFrames(m_channels))
            return fail(error, m_path + ": a WAV file of this build holds at most 4 GiB");
        // WAV is little-endian, as both targets are: the samples go in as their bytes, a
        // buffer's room at a time.
        static_assert(std::endian::native == std::endian::little);
        const auto* bytes = reinterpret_cast<const unsigned char*>(frames);
        for (size_t left = values * 4; left > 0;) {
            if (m_buffer.size() == m_buffer.capacity() && !flush()) return fail(error, m_file->error());
            const size_t take = std::min(left, m_buffer.capacity() - m_buffer.size());
            m_buffer.insert(m_buffer.end(), bytes, bytes + take);
            bytes += take;
            left -= take;
        }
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
        m_buffer.clear();
        return ok;
    }

    std::unique_ptr<OutputFile> m_file;
    std::vector<unsigned char> m_buffer;
    std::string m_path;
    int m_rate, m_channels;
    uint64_t m_frames = 0;
};

class WavReader final : public AudioReader {
public:
    WavReader(FILE* file, int rate, int channels, uint32_t format, int bits, int64_t frames)
        : m_file(file), m_rate(rate), m_channels(channels), m_format(format), m_bytes(bits / 8), m_frames(frames)
    {
    }
    ~WavReader() override { std::fclose(m_file); }
    int sampleRate() const override { return m_rate; }
    int64_t frames() const override { return m_frames; }
    size_t read(float* samples, size_t count) override
    {
        const size_t frame_bytes = static_cast<size_t>(m_bytes) * static_cast<size_t>(m_channels);
        unsigned char buffer[1 << 14];
        size_t done = 0;
        while (done < count && m_read < m_frames) {
            const size_t want = std::min<size_t>({count - done, sizeof buffer / frame_bytes,
                                                  static_cast<size_t>(m_frames - m_read)});
            const size_t got = std::fread(buffer, frame_bytes, want, m_file);
            for (size_t i = 0; i < got; ++i) samples[done + i] = decode(buffer + i * frame_bytes);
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
        case 1: return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 2: return static_cast<int16_t>(get16(p)) / 32768.0f;
        case 3: return static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24)) / 2147483648.0f;
        default: return static_cast<float>(static_cast<int32_t>(get32(p)) / 2147483648.0);
        }
    }

    FILE* m_file;
    int m_rate, m_channels;
    uint32_t m_format;
    int m_bytes;
    int64_t m_frames;
    int64_t m_read = 0;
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
    if (!writer->writeHeader()) {
        fail(error, "cannot write " + path);
        return nullptr;
    }
    return writer;
}

int64_t longestWavFrames(int channels)
{
    // The header's sizes are 32 bits wide.
    return static_cast<int64_t>((0xFFFFFFFFu - kHeaderBytes) / (4u * static_cast<uint64_t>(channels)));
}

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
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, file) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return refuse("not a WAV file (this build reads WAV only)");
    uint32_t format = 0, channels = 0, rate = 0, bits = 0;
    bool have_format = false;
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, 8, file) != 8) return refuse("no audio data");
        const uint32_t size = get32(chunk + 4);
        at += 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char f[40] = {};
            if (size < 16 || std::fread(f, 1, std::min<uint32_t>(size, 40), file) != std::min<uint32_t>(size, 40))
                return refuse("bad format chunk");
            at += size + (size & 1);
            if (!skip(file, at)) return refuse("bad format chunk");
            format = get16(f);
            channels = get16(f + 2);
            rate = get32(f + 4);
            bits = get16(f + 14);
            if (format == kFormatExtensible && size >= 26) format = get16(f + 24);
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) return refuse("data before the format");
            const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool real = format == kFormatFloat && (bits == 32 || bits == 64);
            if (!(pcm || real) || channels == 0 || rate == 0 || rate > 0x7FFFFFFF)
                return refuse("unsupported sample format");
            // A header may claim more than the file holds (a cut file, or a hostile one):
            // the frames are what both allow.
            const int64_t held = file_bytes < 0 ? 0 : std::max<int64_t>(0, file_bytes - at);
            const int64_t frames = std::min<int64_t>(size, held) / (bits / 8 * channels);
            return std::make_unique<WavReader>(file, static_cast<int>(rate), static_cast<int>(channels), format,
                                               static_cast<int>(bits), frames);
        } else {
            at += size + (size & 1);
            if (at > file_bytes || !skip(file, at)) return refuse("truncated");
        }
    }
}

}  // namespace modhost
