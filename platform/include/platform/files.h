// Whole-file access with the system's error codes, as the envelope files need it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform_api.h"

namespace platform {

enum FileErrorCode : uint32_t {
    kErrorAccessDenied = 5,
    kErrorFileReadOnly = 6009
};

struct FileHandle {
    intptr_t value = -1;
    bool valid() const { return value != -1; }
};

// Creates or truncates a file for writing, no sharing.
PLATFORM_API FileHandle createFileForWrite(const char* path, uint32_t* error);
// Opens an existing file for reading, no sharing.
PLATFORM_API FileHandle openFileForRead(const char* path, uint32_t* error);
// Writes all bytes; false with the error code when that fails.
PLATFORM_API bool writeFileBytes(FileHandle file, const void* data, size_t bytes, uint32_t* error);
// Reads up to `bytes`; answers how many arrived.
PLATFORM_API size_t readFileBytes(FileHandle file, void* data, size_t bytes);
PLATFORM_API void closeFile(FileHandle file);

}  // namespace platform
