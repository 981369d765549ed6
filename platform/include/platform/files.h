// Whole-file access with the system's error codes, as the envelope files need it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform_api.h"

namespace platform {

// Windows error codes (GetLastError). The portable backend reports the same situations
// with the same codes; portable/files.cpp lists which errno becomes which.
enum FileErrorCode : uint32_t {
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorDiskFull = 112,
    kErrorInvalidName = 123,
    kErrorFilenameExcedRange = 206,
    kErrorFileTooLarge = 223,
    kErrorCantResolveFilename = 1921,
    kErrorFileReadOnly = 6009
};

struct FileHandle {
    intptr_t value = -1;
    bool valid() const { return value != -1; }
};

// Creates or truncates a file for writing, no sharing.
PLATFORM_API FileHandle createFileForWrite(const char* path, uint32_t* error);
// Opens an existing file for reading, no sharing. A folder cannot be opened.
PLATFORM_API FileHandle openFileForRead(const char* path, uint32_t* error);
// Writes all bytes; false with the error code when that fails.
PLATFORM_API bool writeFileBytes(FileHandle file, const void* data, size_t bytes, uint32_t* error);
// Reads up to `bytes` from the present position; answers how many arrived. Never waits
// for data that a pipe or device has not got yet.
PLATFORM_API size_t readFileBytes(FileHandle file, void* data, size_t bytes);
PLATFORM_API void closeFile(FileHandle file);

#if !defined(_WIN32)
// For tests: the next write through writeFileBytes fails as if the system had answered
// this errno (0 clears it). One failure, then writes work again.
PLATFORM_API void failNextWrite(int errno_code);
#endif

}  // namespace platform
