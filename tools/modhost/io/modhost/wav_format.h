// The WAV files the tool writes, on every target: 32-bit float with a JUNK chunk held
// where RF64's ds64 goes, so that a file past 4 GiB becomes RF64 in place at close and
// one below stays the plain WAV every reader takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace modhost {

// RIFF, JUNK/ds64 (28), fmt (18), fact and data headers.
inline constexpr size_t kWavHeaderBytes = 94;

// The header of a float WAV of `frames` frames; RF64 when its sizes pass 32 bits.
std::array<unsigned char, kWavHeaderBytes> floatWavHeader(uint64_t frames, int sample_rate, int channels);

}  // namespace modhost
