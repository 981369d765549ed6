#include "modhost/audio_io.h"

#include <sndfile.h>

#include <cstdio>
#include <memory>

namespace modhost {
namespace {

struct SndCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

bool fail(std::string* error, const std::string& message)
{
    if (error) *error = message;
    return false;
}

}  // namespace

bool writeWavFloat(const std::string& path, const std::vector<float>& samples, int sample_rate,
                   std::string* error)
{
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::unique_ptr<SNDFILE, SndCloser> file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) return fail(error, "cannot write " + path + ": " + sf_strerror(nullptr));
    // Keep the samples as they are: no clipping or normalisation of float data.
    sf_command(file.get(), SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    if (!samples.empty()) {
        const sf_count_t written = sf_writef_float(file.get(), samples.data(), static_cast<sf_count_t>(samples.size()));
        if (written != static_cast<sf_count_t>(samples.size())) return fail(error, "short write to " + path);
    }
    return sf_close(file.release()) == 0 || fail(error, "write error on " + path);
}

bool readAudioFile(const std::string& path, std::vector<float>& samples, int* sample_rate, std::string* error)
{
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) return fail(error, "cannot read " + path + ": " + sf_strerror(nullptr));
    if (info.channels <= 0 || info.frames < 0) return fail(error, path + ": no audio");
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), info.frames);
    samples.resize(static_cast<size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) samples[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * info.channels)];
    if (sample_rate) *sample_rate = info.samplerate;
    return true;
}

// Closes the file and says whether everything written reached it: a full disk shows
// only when the buffered rest is flushed.
bool finish(std::unique_ptr<FILE, FileCloser>& file, const std::string& path, std::string* error)
{
    const bool written = std::ferror(file.get()) == 0;
    const bool closed = std::fclose(file.release()) == 0;
    return (written && closed) || fail(error, "write error on " + path);
}

bool writeCsv(const std::string& path, const std::vector<float>& samples, std::string* error)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
    if (!file) return fail(error, "cannot write " + path);
    std::fprintf(file.get(), "frame,value\n");
    for (size_t i = 0; i < samples.size(); ++i) std::fprintf(file.get(), "%zu,%.9g\n", i, samples[i]);
    return finish(file, path, error);
}

bool writeRawFloat(const std::string& path, const std::vector<float>& samples, std::string* error)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return fail(error, "cannot write " + path);
    if (!samples.empty() && std::fwrite(samples.data(), sizeof(float), samples.size(), file.get()) != samples.size())
        return fail(error, "short write to " + path);
    return finish(file, path, error);
}

}  // namespace modhost
