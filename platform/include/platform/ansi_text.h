// Conversion between the system's ANSI code page and UTF-16, as file names need it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform_api.h"

namespace platform {

// Writes at most capacity - 1 code units and a terminator; answers the units written.
// The portable backend takes each byte as one code unit (Latin-1), which carries any
// byte string, UTF-8 paths included, through a round trip unchanged.
PLATFORM_API size_t ansiToWide(std::string_view text, char16_t* out, size_t capacity);
// Reads up to the first zero or `capacity` units; units the code page lacks become '?'.
PLATFORM_API std::string wideToAnsi(const char16_t* text, size_t capacity);

}  // namespace platform
