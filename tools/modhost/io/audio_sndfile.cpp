// WAV writing and audio reading through libsndfile.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

// libsndfile writes through these into an OutputFile, so that every byte it writes is
// checked and the file gets its name only when it is whole.
sf_count_t outputLength(void* file) { return static_cast<sf_count_t>(static_cast<OutputFile*>(file)->size()); }
sf_count_t outputSeek(sf_count_t offset, int whence, void* data)
{
    auto* file = static_cast<OutputFile*>(data);
    const sf_count_t base = whence == SEEK_CUR ? static_cast<sf_count_t>(file->tell())
                          : whence == SEEK_END ? static_cast<sf_count_t>(file->size())
                                               : 0;
    if (base + offset < 0 || !file->seek(static_cast<uint64_t>(base + offset))) return -1;
    return base + offset;
}
sf_count_t outputRead(void*, sf_count_t, void*) { return 0; }
sf_count_t outputWrite(const void* bytes, sf_count_t count, void* data)
{
    return static_cast<OutputFile*>(data)->write(bytes, static_cast<size_t>(count)) ? count : 0;
}
sf_count_t outputTell(void* file) { return static_cast<sf_count_t>(static_cast<OutputFile*>(file)->tell()); }

class SndWriter final : public AudioWriter {
public:
    SndWriter(SNDFILE* file, std::unique_ptr<OutputFile> output, int channels)
        : m_file(file), m_output(std::move(output)), m_path(m_output->path()), m_channels(channels)
    {
        m_chunk.reserve(kFileChunkFrames * static_cast<size_t>(channels));
    }
    ~SndWriter() override
    {
        if (m_file) sf_close(m_file);
    }
    bool write(const float* frames, size_t count, std::string* error) override
    {
        // libsndfile hands every call to the system; gather blocks into a chunk first.
        const size_t values = count * static_cast<size_t>(m_channels);
        if (m_chunk.size() + values > m_chunk.capacity() && !flush(error)) return false;
        if (values >= m_chunk.capacity()) return put(frames, count, error);
        m_chunk.insert(m_chunk.end(), frames, frames + values);
        return true;
    }
    bool close(std::string* error) override
    {
        const bool flushed = flush(error);
        SNDFILE* file = m_file;
        m_file = nullptr;
        // The header goes out at sf_close; the output file saw every write of it.
        const bool closed = sf_close(file) == 0;
        if (!m_output->error().empty()) return fail(error, m_output->error());
        return closed && flushed && m_output->close(error);
    }
    bool publish(std::string* error) override { return m_output->publish(error); }

private:
    bool put(const float* frames, size_t count, std::string* error)
    {
        const sf_count_t written = sf_writef_float(m_file, frames, static_cast<sf_count_t>(count));
        return written == static_cast<sf_count_t>(count) ||
               fail(error, m_output->error().empty() ? "short write to " + m_path : m_output->error());
    }
    bool flush(std::string* error)
    {
        if (m_chunk.empty()) return true;
        const bool ok = put(m_chunk.data(), m_chunk.size() / static_cast<size_t>(m_channels), error);
        m_chunk.clear();
        return ok;
    }

    SNDFILE* m_file;
    std::unique_ptr<OutputFile> m_output;
    std::string m_path;
    int m_channels;
    std::vector<float> m_chunk;
};

class SndReader final : public AudioReader {
public:
    SndReader(SNDFILE* file, std::FILE* input, const SF_INFO& info) : m_file(file), m_input(input), m_info(info) {}
    ~SndReader() override
    {
        sf_close(m_file);
        std::fclose(m_input);
    }
    int sampleRate() const override { return m_info.samplerate; }
    int64_t frames() const override { return m_info.frames; }
    size_t read(float* samples, size_t count) override
    {
        if (m_info.channels == 1) return static_cast<size_t>(sf_readf_float(m_file, samples, static_cast<sf_count_t>(count)));
        size_t done = 0;
        m_interleaved.resize(4096 * static_cast<size_t>(m_info.channels));
        while (done < count) {
            const sf_count_t want = static_cast<sf_count_t>(std::min<size_t>(count - done, 4096));
            const sf_count_t got = sf_readf_float(m_file, m_interleaved.data(), want);
            for (sf_count_t i = 0; i < got; ++i) samples[done + static_cast<size_t>(i)] = m_interleaved[static_cast<size_t>(i * m_info.channels)];
            done += static_cast<size_t>(got);
            if (got < want) break;
        }
        return done;
    }

private:
    SNDFILE* m_file;
    std::FILE* m_input;
    SF_INFO m_info;
    std::vector<float> m_interleaved;
};

}  // namespace

std::unique_ptr<AudioWriter> AudioWriter::openWav(const std::string& path, int sample_rate, int channels, std::string* error)
{
    auto output = OutputFile::open(path, error);
    if (!output) return nullptr;
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    // RF64 whose header becomes a plain WAV's at close when the data fits in 4 GiB: sizes
    // past 32 bits are never wrapped.
    info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    static SF_VIRTUAL_IO io{outputLength, outputSeek, outputRead, outputWrite, outputTell};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, output.get());
    if (!file) {
        fail(error, output->error().empty() ? "cannot write " + path + ": " + sf_strerror(nullptr) : output->error());
        return nullptr;
    }
    sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // Keep the samples as they are: no clipping or normalisation of float data.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    // No PEAK chunk: it costs a pass over every sample written, and the Windows build's
    // own writer has none either.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return std::make_unique<SndWriter>(file, std::move(output), channels);
}

int64_t longestWavFrames(int) { return INT64_MAX; }

std::unique_ptr<AudioReader> AudioReader::open(const std::string& path, std::string* error)
{
    std::FILE* input = openInputFile(path, "audio file", error);
    if (!input) return nullptr;
    SF_INFO info{};
    // The reader keeps the file, which libsndfile reads and leaves open.
    SNDFILE* file = sf_open_fd(::fileno(input), SFM_READ, &info, SF_FALSE);
    if (!file) {
        std::fclose(input);
        fail(error, "cannot read " + path + ": " + sf_strerror(nullptr));
        return nullptr;
    }
    if (info.channels <= 0 || info.frames < 0) {
        sf_close(file);
        std::fclose(input);
        fail(error, path + ": no audio");
        return nullptr;
    }
    return std::make_unique<SndReader>(file, input, info);
}

}  // namespace modhost
