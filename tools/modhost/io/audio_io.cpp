// The file formats every target writes the same way, and the whole-file helpers.
#include "modhost/audio_io.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "modhost/output_file.h"

namespace modhost {
namespace {

bool fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

// A text or raw file through a chunk-sized buffer, the same bytes on every target.
class BufferedWriter : public AudioWriter {
public:
    explicit BufferedWriter(std::unique_ptr<OutputFile> file) : m_file(std::move(file))
    {
        // put() never inserts past this capacity and clear() keeps it, so the buffer is allocated
        // just once.
        m_buffer.reserve(kFileChunkFrames * sizeof(float));
    }
    // The buffered tail must reach the file before it is closed; if that write fails, the file's
    // own close is not called.
    bool close(std::string* error) override { return (flush() || fail(error, m_file->error())) && m_file->close(error); }
    bool publish(std::string* error) override { return m_file->publish(error); }

protected:
    bool put(const void* bytes, size_t count, std::string* error)
    {
        const auto* p = static_cast<const char*>(bytes);
        // Held bytes go out first, to keep the order. With room for 16 bytes, 12 held and 8
        // arriving, the 12 are written and the 8 start the emptied buffer.
        if (m_buffer.size() + count > m_buffer.capacity() && !flush()) return fail(error, m_file->error());
        // Nothing is held here, so a block that fills the buffer by itself can skip the copy.
        if (count >= m_buffer.capacity()) return m_file->write(p, count) || fail(error, m_file->error());
        m_buffer.insert(m_buffer.end(), p, p + count);
        return true;
    }

private:
    bool flush()
    {
        const bool ok = m_file->write(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return ok;
    }
    std::unique_ptr<OutputFile> m_file;
    std::vector<char> m_buffer;
};

class CsvWriter final : public BufferedWriter {
public:
    using BufferedWriter::BufferedWriter;
    bool writeHeader(std::string* error) { return put("frame,value\n", 12, error); }
    bool write(const float* frames, size_t count, std::string* error) override
    {
        char line[kCsvLineMax];
        // m_frame runs on between calls: after a first call with 3 frames, the next starts at 3.
        for (size_t i = 0; i < count; ++i, ++m_frame) {
            if (!put(line, csvLine(line, m_frame, frames[i]), error)) return false;
        }
        return true;
    }

private:
    uint64_t m_frame = 0;
};

class RawWriter final : public BufferedWriter {
public:
    using BufferedWriter::BufferedWriter;
    bool write(const float* frames, size_t count, std::string* error) override
    {
        // The floats go out as they lie in memory, in the machine's byte order and without a
        // header.
        return put(frames, count * sizeof(float), error);
    }
};

}  // namespace

// std::to_chars with a precision rounds as printf does, at a quarter of its cost, and
// never looks at the locale.
size_t csvLine(char (&line)[kCsvLineMax], uint64_t frame, float value)
{
    char* const end = line + kCsvLineMax - 1;  // room for the newline
    char* p = std::to_chars(line, end, frame).ptr;
    *p++ = ',';
    // Nine significant digits bring the same float back when read: 0.1f becomes 0.100000001.
    p = std::to_chars(p, end, static_cast<double>(value), std::chars_format::general, 9).ptr;
    *p++ = '\n';
    return static_cast<size_t>(p - line);
}

// snprintf, unlike csvLine, follows the locale's decimal point and needs room for a terminating
// zero, which the returned length leaves out.
size_t csvLinePlain(char (&line)[kCsvLineMax], uint64_t frame, float value)
{
    const auto f = static_cast<unsigned long long>(frame);
    // One target's C library prints a negative NaN without its sign.
    const int n = std::isnan(value) ? std::snprintf(line, kCsvLineMax, "%llu,%snan\n", f, std::signbit(value) ? "-" : "")
                                    : std::snprintf(line, kCsvLineMax, "%llu,%.9g\n", f, static_cast<double>(value));
    return static_cast<size_t>(n);
}

std::unique_ptr<AudioWriter> AudioWriter::openCsv(const std::string& path, std::string* error)
{
    auto file = OutputFile::open(path, error);
    if (!file) return nullptr;
    auto writer = std::make_unique<CsvWriter>(std::move(file));
    if (!writer->writeHeader(error)) return nullptr;
    return writer;
}

std::unique_ptr<AudioWriter> AudioWriter::openRaw(const std::string& path, std::string* error)
{
    auto file = OutputFile::open(path, error);
    if (!file) return nullptr;
    return std::make_unique<RawWriter>(std::move(file));
}

namespace {

// Runs write, close and publish, stopping at the first failure, so a file that was not fully
// written is never published. A null writer is a failed open, which was given the same error
// pointer.
bool writeWhole(std::unique_ptr<AudioWriter> writer, const std::vector<float>& samples, std::string* error)
{
    if (!writer) return false;
    // No samples is not an error: a CSV then holds just its header line.
    if (!samples.empty() && !writer->write(samples.data(), samples.size(), error)) return false;
    return writer->close(error) && writer->publish(error);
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

bool readAudioFile(const std::string& path, std::vector<float>& samples, int* sample_rate, std::string* error)
{
    auto reader = AudioReader::open(path, error);
    if (!reader) return false;
    // Cleared only once the file is open, so a failed open leaves the caller's samples alone.
    samples.clear();
    // A short read marks the end. With chunks of 4 frames, a file of 10 would come as 4, 4 and 2,
    // one of 8 as 4, 4 and 0, and the second resize drops the unfilled part.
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
