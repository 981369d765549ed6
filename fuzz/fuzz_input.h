// The fuzzer's bytes read as the values a script needs, front to back; past the end
// every read gives zero, so that any input is a whole script.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // 0 .. n-1, n from 1 to 65536.
    int32_t below(int32_t n) { return static_cast<int32_t>(u16() % static_cast<uint32_t>(n)); }
    // Any 32-bit pattern: NaNs, infinities and subnormals among them.
    float real() { return std::bit_cast<float>(u32()); }
    // A length, then that many bytes (at most `most`); every byte but the terminator.
    std::string text(size_t most)
    {
        size_t length = u16();
        if (length > most) length = most;
        std::string out;
        for (size_t i = 0; i < length && !empty(); ++i) out += static_cast<char>(byte());
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace fuzz
