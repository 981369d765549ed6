// The file formats every target writes the same way, and the whole-file helpers.
#include "modhost/audio_io.h"

#include <cstdio>

namespace modhost {
namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

// Closes the file and says whether everything written reached it: a full disk shows
// only when the buffered rest is flushed.
bool finish(File& file, const std::string& path, std::string* error)
{
    const bool written = std::ferror(file.get()) == 0;
    const bool closed = std::fclose(file.release()) == 0;
    return (written && closed) || fail(error, "write error on " + path);
}

}  // namespace

bool writeWavFloat(const std::string& path, const std::vector<float>& samples, int sample_rate, std::string* error)
{
    auto writer = AudioWriter::openWav(path, sample_rate, 1, error);
    if (!writer) return false;
    if (!samples.empty() && !writer->write(samples.data(), samples.size(), error)) return false;
    return writer->close(error);
}

bool readAudioFile(const std::string& path, std::vector<float>& samples, int* sample_rate, std::string* error)
{
    auto reader = AudioReader::open(path, error);
    if (!reader) return false;
    samples.clear();
    constexpr size_t kChunk = 1 << 16;
    for (size_t got = kChunk; got == kChunk;) {
        const size_t at = samples.size();
        samples.resize(at + kChunk);
        got = reader->read(samples.data() + at, kChunk);
        samples.resize(at + got);
    }
    if (sample_rate) *sample_rate = reader->sampleRate();
    return true;
}

bool writeCsv(const std::string& path, const std::vector<float>& samples, std::string* error)
{
    File file(std::fopen(path.c_str(), "wb"));  // the same bytes on every target
    if (!file) return fail(error, "cannot write " + path);
    std::fprintf(file.get(), "frame,value\n");
    for (size_t i = 0; i < samples.size(); ++i) std::fprintf(file.get(), "%zu,%.9g\n", i, static_cast<double>(samples[i]));
    return finish(file, path, error);
}

bool writeRawFloat(const std::string& path, const std::vector<float>& samples, std::string* error)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) return fail(error, "cannot write " + path);
    if (!samples.empty() && std::fwrite(samples.data(), sizeof(float), samples.size(), file.get()) != samples.size())
        return fail(error, "short write to " + path);
    return finish(file, path, error);
}

}  // namespace modhost
