// Audio and sample files for the host tool. WAV is read and written by the tool itself on
// every target; natively the other audio formats are read through libsndfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace modhost {

// Samples written to a file a block at a time; the writers gather blocks into large
// chunks, so that a render of small blocks calls the system seldom. Each writes to a
// temporary file beside its name (OutputFile): the name keeps what it held until
// publish, and a writer destroyed unpublished leaves no trace.
class AudioWriter {
public:
    // 32-bit float WAV; RF64 when it passes 4 GiB.
    static std::unique_ptr<AudioWriter> openWav(const std::string& path, int sample_rate, int channels,
                                                std::string* error);
    // One sample a line, "frame,value", with every float written so that it reads back
    // exactly; one channel.
    static std::unique_ptr<AudioWriter> openCsv(const std::string& path, std::string* error);
    // Raw little-endian 32-bit floats: the golden-file format of the tests; one channel.
    static std::unique_ptr<AudioWriter> openRaw(const std::string& path, std::string* error);
    virtual ~AudioWriter() = default;
    // Interleaved frames.
    virtual bool write(const float* frames, size_t count, std::string* error) = 0;
    // Completes the file; a failure to write anything shows here at the latest.
    virtual bool close(std::string* error) = 0;
    // Gives the completed file its name.
    virtual bool publish(std::string* error) = 0;
};

// Frames a writer gathers, and a reader asks the file for, at a time.
inline constexpr size_t kFileChunkFrames = size_t{1} << 16;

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

// One CSV line, "frame,value\n", into `line`; its length. The value has nine significant
// digits, as "%.9g" prints it, and a NaN is "nan" or "-nan" by its sign on every target.
// csvLine is the one the writer uses; csvLinePlain, through the C library's printf, is its
// reference.
inline constexpr size_t kCsvLineMax = 64;
size_t csvLine(char (&line)[kCsvLineMax], uint64_t frame, float value);
size_t csvLinePlain(char (&line)[kCsvLineMax], uint64_t frame, float value);

// 32-bit float WAV, one channel.
bool writeWavFloat(const std::string& path, const std::vector<float>& samples, int sample_rate,
                   std::string* error);
// Any file the reader takes; the first channel as floats.
bool readAudioFile(const std::string& path, std::vector<float>& samples, int* sample_rate,
                   std::string* error);
// The whole of a one-channel signal in one of the writers' formats.
bool writeCsv(const std::string& path, const std::vector<float>& samples, std::string* error);
bool writeRawFloat(const std::string& path, const std::vector<float>& samples, std::string* error);

}  // namespace modhost
