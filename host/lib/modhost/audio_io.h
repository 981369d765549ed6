// Audio and sample files for the host tool. WAV and the other audio formats go through
// libsndfile natively; the Windows build, which has no libsndfile, reads and writes WAV
// itself behind the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace modhost {

// A 32-bit float WAV file written a block at a time.
class AudioWriter {
public:
    static std::unique_ptr<AudioWriter> openWav(const std::string& path, int sample_rate, int channels,
                                                std::string* error);
    virtual ~AudioWriter() = default;
    // Interleaved frames.
    virtual bool write(const float* frames, size_t count, std::string* error) = 0;
    // Completes the file; a failure to write anything shows here at the latest.
    virtual bool close(std::string* error) = 0;
};

// An audio file read a block at a time, first channel only.
class AudioReader {
public:
    static std::unique_ptr<AudioReader> open(const std::string& path, std::string* error);
    virtual ~AudioReader() = default;
    virtual int sampleRate() const = 0;
    virtual int64_t frames() const = 0;
    // Up to `count` samples of the first channel; fewer only at the end of the file.
    virtual size_t read(float* samples, size_t count) = 0;
};

// 32-bit float WAV, one channel.
bool writeWavFloat(const std::string& path, const std::vector<float>& samples, int sample_rate,
                   std::string* error);
// Any file the reader takes; the first channel as floats.
bool readAudioFile(const std::string& path, std::vector<float>& samples, int* sample_rate,
                   std::string* error);
// One sample a line, "frame,value", with every float written so that it reads back exactly.
bool writeCsv(const std::string& path, const std::vector<float>& samples, std::string* error);
// Raw little-endian 32-bit floats: the golden-file format of the tests.
bool writeRawFloat(const std::string& path, const std::vector<float>& samples, std::string* error);

}  // namespace modhost
