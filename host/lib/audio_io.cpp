// The file formats every target writes the same way, and the whole-file helpers.
#include "modhost/audio_io.h"

#include <cstdio>

namespace modhost {
namespace {

// Answers false so that a caller can test, store the reason and fail in one expression. A null
// error drops the text.
bool fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

// A text or raw file through stdio with a buffer of a chunk, the same bytes on every
// target. A full disk shows only when the buffered rest is flushed, so close checks.
class StdioWriter : public AudioWriter {
public:
    // Opening stands apart from the constructor so that a path that cannot be opened is reported
    // before a writer exists. Binary mode keeps the Windows runtime from turning a line feed into
    // two bytes.
    static FILE* openFile(const std::string& path, std::string* error)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            fail(error, "cannot write " + path);
            return nullptr;
        }
        // The buffer has to be set before the first output on the stream, so it is done here and
        // not in a writer.
        std::setvbuf(file, nullptr, _IOFBF, kFileChunkFrames * sizeof(float));
        return file;
    }
    StdioWriter(FILE* file, std::string path) : m_file(file), m_path(std::move(path)) {}
    // Closes the file of a writer dropped without close, as after a failed write. Errors are not
    // reported on this way.
    ~StdioWriter() override
    {
        if (m_file) std::fclose(m_file);
    }
    // Ends the writer: m_file is null afterwards, which also keeps the destructor from closing
    // twice, and no write may follow. The error flag is read first because the stream is gone
    // after fclose, and the file is closed even if an earlier write failed.
    bool close(std::string* error) override
    {
        const bool written = std::ferror(m_file) == 0;
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return (written && closed) || fail(error, "write error on " + m_path);
    }

protected:
    FILE* m_file;
    std::string m_path;
};

class CsvWriter final : public StdioWriter {
public:
    using StdioWriter::StdioWriter;
    // Nine significant digits bring a 32-bit float back exactly. The frame number runs on across
    // calls, so two calls of 512 frames give rows 0 to 1023.
    bool write(const float* frames, size_t count, std::string* error) override
    {
        for (size_t i = 0; i < count; ++i, ++m_frame)
            std::fprintf(m_file, "%llu,%.9g\n", static_cast<unsigned long long>(m_frame), static_cast<double>(frames[i]));
        // The stream's error flag stays set once raised, so one test covers the whole chunk.
        return std::ferror(m_file) == 0 || fail(error, "write error on " + m_path);
    }

private:
    uint64_t m_frame = 0;
};

class RawWriter final : public StdioWriter {
public:
    using StdioWriter::StdioWriter;
    // Samples go out as they lie in memory, in the machine's byte order and without a header.
    bool write(const float* frames, size_t count, std::string* error) override
    {
        return std::fwrite(frames, sizeof(float), count, m_file) == count || fail(error, "short write to " + m_path);
    }
};

}  // namespace

std::unique_ptr<AudioWriter> AudioWriter::openCsv(const std::string& path, std::string* error)
{
    FILE* file = StdioWriter::openFile(path, error);
    if (!file) return nullptr;
    auto writer = std::make_unique<CsvWriter>(file, path);
    // A failure here needs no test: the stream remembers it, and the next write or close reports
    // it.
    std::fprintf(file, "frame,value\n");
    return writer;
}

std::unique_ptr<AudioWriter> AudioWriter::openRaw(const std::string& path, std::string* error)
{
    FILE* file = StdioWriter::openFile(path, error);
    if (!file) return nullptr;
    return std::make_unique<RawWriter>(file, path);
}

namespace {

// A null writer means that opening failed and has already given its reason. No samples still make
// a valid file, for CSV the heading alone. After a failed write the writer's destructor closes the
// file.
bool writeWhole(std::unique_ptr<AudioWriter> writer, const std::vector<float>& samples, std::string* error)
{
    if (!writer) return false;
    if (!samples.empty() && !writer->write(samples.data(), samples.size(), error)) return false;
    return writer->close(error);
}

}  // namespace

bool writeWavFloat(const std::string& path, const std::vector<float>& samples, int sample_rate, std::string* error)
{
    return writeWhole(AudioWriter::openWav(path, sample_rate, 1, error), samples, error);
}

bool writeCsv(const std::string& path, const std::vector<float>& samples, std::string* error)
{
    return writeWhole(AudioWriter::openCsv(path, error), samples, error);
}

bool writeRawFloat(const std::string& path, const std::vector<float>& samples, std::string* error)
{
    return writeWhole(AudioWriter::openRaw(path, error), samples, error);
}

// Grows the vector by a whole chunk, reads into the new tail and cuts it to what came; a short
// read ends the loop. A file of one chunk and 10 frames takes two reads, and one of exactly one
// chunk also takes two, the second giving 0. If the file does not open, samples is left alone.
bool readAudioFile(const std::string& path, std::vector<float>& samples, int* sample_rate, std::string* error)
{
    auto reader = AudioReader::open(path, error);
    if (!reader) return false;
    samples.clear();
    for (size_t got = kFileChunkFrames; got == kFileChunkFrames;) {
        const size_t at = samples.size();
        samples.resize(at + kFileChunkFrames);
        got = reader->read(samples.data() + at, kFileChunkFrames);
        samples.resize(at + got);
    }
    if (sample_rate) *sample_rate = reader->sampleRate();
    return true;
}

}  // namespace modhost
