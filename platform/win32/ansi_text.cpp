/*
 * Converts text between the system's ANSI code page and UTF-16 through the Windows API, with the
 * output either in a caller's buffer or in a new string.
 */
#include "platform/ansi_text.h"

#include <windows.h>

#include <vector>

namespace platform {

size_t ansiToWide(std::string_view text, char16_t* out, size_t capacity)
{
    if (!out || capacity == 0) return 0;
    // Set before the next checks, so their early returns leave an empty string rather than stale
    // text.
    out[0] = 0;
    if (text.empty() || capacity > 0x7FFFFFFF || text.size() > 0x7FFFFFFF) return 0;
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      reinterpret_cast<wchar_t*>(out), static_cast<int>(capacity - 1));
    const size_t written = n > 0 ? static_cast<size_t>(n) : 0;
    out[written] = 0;
    return written;
}

std::string wideToAnsi(const char16_t* text, size_t capacity)
{
    if (!text) return {};
    // Stops at a terminator or at capacity, so a full, unterminated buffer is accepted.
    size_t units = 0;
    while (units < capacity && text[units] != 0) ++units;
    if (units == 0) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text);
    // The first call only measures; an explicit length keeps a terminator out of the count.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(units), out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace platform
