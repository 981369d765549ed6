// A float's bit pattern and back: the tests compare samples bit for bit (a NaN equals
// itself, -0 differs from 0) and build floats of chosen patterns.
#pragma once

#include <bit>
#include <cstdint>

namespace test_support {

constexpr uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

constexpr float floatOfBits(uint32_t pattern) { return std::bit_cast<float>(pattern); }

}  // namespace test_support
