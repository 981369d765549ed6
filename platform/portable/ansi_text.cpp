/*
 * Converts text one byte to one UTF-16 unit and back, ending at the first zero.
 */
#include "platform/ansi_text.h"

namespace platform {

size_t ansiToWide(std::string_view text, char16_t* out, size_t capacity)
{
    if (!out || capacity == 0) return 0;
    size_t n = 0;
    // The unsigned cast keeps byte 0xE9 at 0x00E9; a signed char would give 0xFFE9.
    for (; n < text.size() && n + 1 < capacity && text[n] != '\0'; ++n) out[n] = static_cast<unsigned char>(text[n]);
    out[n] = 0;
    return n;
}

std::string wideToAnsi(const char16_t* text, size_t capacity)
{
    std::string out;
    if (!text) return out;
    for (size_t i = 0; i < capacity && text[i] != 0; ++i) out += text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
    return out;
}

}  // namespace platform
