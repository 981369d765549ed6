// Paths and the opening of files. The tool keeps every path as UTF-8 text; only the call
// that reaches the system turns it into the system's own form (UTF-16 and the wide calls
// on Windows, where the narrow ones would read the text in the ANSI code page).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace modhost {

// A UTF-8 path as the standard library's path, and back.
std::filesystem::path pathOfUtf8(std::string_view utf8);
std::string utf8OfPath(const std::filesystem::path& path);

// False with a message when a path cannot be what it says: a NUL would cut it short at
// the system call, and on Windows text that is no UTF-8 has no UTF-16 form.
bool checkPathText(std::string_view path, std::string_view what, std::string* error);

// fopen of a UTF-8 path; null on failure, as fopen.
std::FILE* openFile(const std::string& path, const char* mode);

// Opens an input for reading in binary. Anything but a regular file (a folder, a FIFO,
// a device) is refused before it is opened, for reading one could wait for ever or
// never end; `what` opens the message ("patch", "script", "audio file").
std::FILE* openInputFile(const std::string& path, std::string_view what, std::string* error);

// The whole of a small input file; refused as openInputFile refuses, and past
// `most_bytes`.
bool readInputFile(const std::string& path, std::string_view what, std::uintmax_t most_bytes, std::string& text,
                   std::string* error);

// The size in bytes of an open file, or -1.
int64_t openFileSize(std::FILE* file);

}  // namespace modhost
