// Fixed text buffers, whose sizes the records and the Windows calls demand: every write
// into one goes through copyBounded, every read through textIn.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

// Copies as much of `text` as fits in `capacity` characters with its terminator,
// stopping early at a zero. Answers false when the text had to be shortened.
inline bool copyBounded(char* buffer, size_t capacity, std::string_view text)
{
    if (!buffer || capacity == 0) return text.empty();
    size_t n = 0;
    while (n < text.size() && n + 1 < capacity && text[n] != '\0') ++n;
    for (size_t i = 0; i < n; ++i) buffer[i] = text[i];
    buffer[n] = '\0';
    return n == text.size();
}

template <size_t N>
bool copyBounded(std::array<char, N>& buffer, std::string_view text)
{
    static_assert(N > 0);
    return copyBounded(buffer.data(), N, text);
}

// The text in a buffer: up to its first zero, never past its end.
inline std::string_view textIn(const char* buffer, size_t capacity)
{
    if (!buffer) return {};
    size_t n = 0;
    while (n < capacity && buffer[n] != '\0') ++n;
    return {buffer, n};
}

template <size_t N>
std::string_view textIn(const std::array<char, N>& buffer)
{
    return textIn(buffer.data(), N);
}

}  // namespace platform
