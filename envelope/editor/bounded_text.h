// The editor's fixed text buffers, whose sizes the file layer demands; every write
// into one goes through copyBounded.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace velmora {

// Copies as much of `text` as fits with its terminator, stopping early at a zero.
// Answers false when the text had to be shortened.
template <size_t N>
bool copyBounded(std::array<char, N>& buffer, std::string_view text)
{
    static_assert(N > 0);
    size_t n = 0;
    while (n < text.size() && n + 1 < N && text[n] != '\0') ++n;
    for (size_t i = 0; i < n; ++i) buffer[i] = text[i];
    buffer[n] = '\0';
    return n == text.size();
}

template <size_t N>
std::string_view textOf(const std::array<char, N>& buffer)
{
    size_t n = 0;
    while (n < N && buffer[n] != '\0') ++n;
    return {buffer.data(), n};
}

}  // namespace velmora
