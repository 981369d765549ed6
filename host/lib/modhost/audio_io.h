// Audio and sample files for the host tool.
#pragma once

#include <string>
#include <vector>

namespace modhost {

// 32-bit float WAV, one channel.
bool writeWavFloat(const std::string& path, const std::vector<float>& samples, int sample_rate,
                   std::string* error);
// Any file libsndfile reads; the first channel as floats.
bool readAudioFile(const std::string& path, std::vector<float>& samples, int* sample_rate,
                   std::string* error);
// One sample a line, "frame,value", with every float written so that it reads back exactly.
bool writeCsv(const std::string& path, const std::vector<float>& samples, std::string* error);
// Raw little-endian 32-bit floats: the golden-file format of the tests.
bool writeRawFloat(const std::string& path, const std::vector<float>& samples, std::string* error);

}  // namespace modhost
