/*
 * Reads and writes whole files through Win32 handles wrapped in a FileHandle. Opening gives a
 * handle or an error code; the transfer calls then loop until the requested bytes are done or the
 * system stops them. The caller closes each handle it opened.
 */
#include "platform/files.h"

#include <windows.h>

namespace platform {
namespace {

// GetLastError values are passed out unconverted, so the portable constants must equal the Windows
// ones.
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND && kErrorPathNotFound == ERROR_PATH_NOT_FOUND &&
              kErrorTooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES && kErrorAccessDenied == ERROR_ACCESS_DENIED &&
              kErrorInvalidHandle == ERROR_INVALID_HANDLE && kErrorWriteFault == ERROR_WRITE_FAULT &&
              kErrorReadFault == ERROR_READ_FAULT && kErrorGenFailure == ERROR_GEN_FAILURE &&
              kErrorSharingViolation == ERROR_SHARING_VIOLATION && kErrorDiskFull == ERROR_DISK_FULL &&
              kErrorInvalidName == ERROR_INVALID_NAME && kErrorFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE &&
              kErrorFileTooLarge == ERROR_FILE_TOO_LARGE && kErrorCantResolveFilename == ERROR_CANT_RESOLVE_FILENAME &&
              kErrorFileReadOnly == ERROR_FILE_READ_ONLY);

HANDLE toHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

// An invalid handle becomes -1, the single failure value both open functions return.
FileHandle fromHandle(HANDLE handle)
{
    return {handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(handle)};
}

}  // namespace

// Empties an existing file. Share mode 0 keeps others from opening it until the handle is closed.
FileHandle createFileForWrite(const char* path, uint32_t* error)
{
    const HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Read at once, before another API call can change it; on success the caller's error is left
    // as it was.
    if (h == INVALID_HANDLE_VALUE && error) *error = GetLastError();
    return fromHandle(h);
}

FileHandle openFileForRead(const char* path, uint32_t* error)
{
    const HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE && error) *error = GetLastError();
    return fromHandle(h);
}

bool writeFileBytes(FileHandle file, const void* data, size_t bytes, uint32_t* error)
{
    const auto* p = static_cast<const char*>(data);
    // Zero bytes succeed without a system call.
    while (bytes > 0) {
        // WriteFile counts in a DWORD, so large sizes go in pieces of at most 1 GiB: 2.5 GiB takes
        // at least three writes.
        const DWORD chunk = bytes > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes);
        DWORD written = 0;
        if (!WriteFile(toHandle(file), p, chunk, &written, nullptr)) {
            if (error) *error = GetLastError();
            return false;
        }
        // A write that takes nothing without an error: the device is full.
        if (written == 0) {
            if (error) *error = ERROR_DISK_FULL;
            return false;
        }
        // Advances by what was really written, so a partial write continues where it stopped.
        p += written;
        bytes -= written;
    }
    return true;
}

// Answers the bytes read. A short count means end of file or a failed read; the two are not told
// apart.
size_t readFileBytes(FileHandle file, void* data, size_t bytes)
{
    auto* p = static_cast<char*>(data);
    size_t total = 0;
    while (total < bytes) {
        const size_t left = bytes - total;
        DWORD read = 0;
        if (!ReadFile(toHandle(file), p + total, left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), &read,
                      nullptr) ||
            read == 0)
            break;
        total += read;
    }
    return total;
}

void closeFile(FileHandle file)
{
    // A handle from a failed open may be passed here and is ignored.
    if (file.valid()) CloseHandle(toHandle(file));
}

}  // namespace platform
