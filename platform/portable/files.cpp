#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

enum class Step { Create, Open, Write };

// errno as Windows reports the same situation (what CreateFileA and WriteFile set):
//   EACCES, EPERM, EISDIR, EROFS  -> 5 ERROR_ACCESS_DENIED: a file or folder the user may
//                                    not write, a folder at the path, a read-only volume
//   ENOENT                        -> 3 ERROR_PATH_NOT_FOUND when creating (a folder on the
//                                    way is missing), 2 ERROR_FILE_NOT_FOUND when opening
//   ENOTDIR                       -> 3 ERROR_PATH_NOT_FOUND: the path runs through a file
//   ENAMETOOLONG                  -> 206 ERROR_FILENAME_EXCED_RANGE
//   EINVAL (opening)              -> 123 ERROR_INVALID_NAME: a name the file system refuses
//   ELOOP                         -> 1921 ERROR_CANT_RESOLVE_FILENAME
//   EMFILE, ENFILE                -> 4 ERROR_TOO_MANY_OPEN_FILES
//   ETXTBSY, EBUSY                -> 32 ERROR_SHARING_VIOLATION
//   ENOSPC, EDQUOT                -> 112 ERROR_DISK_FULL
//   EFBIG                         -> 223 ERROR_FILE_TOO_LARGE
//   EROFS (writing)               -> 6009 ERROR_FILE_READ_ONLY: the volume turned read only
//                                    after the file was created
//   EBADF (writing)               -> 6 ERROR_INVALID_HANDLE
//   EIO (writing)                 -> 29 ERROR_WRITE_FAULT
//   anything else                 -> 31 ERROR_GEN_FAILURE
// No errno passes through as it is: errno 5 (EIO) would read as access denied.
uint32_t windowsError(int code, Step step)
{
    if (step == Step::Write) {
        switch (code) {
        case EROFS: return kErrorFileReadOnly;
        case EBADF: return kErrorInvalidHandle;
        case EIO: return kErrorWriteFault;
        default: break;
        }
    }
    switch (code) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kErrorAccessDenied;
    case ENOENT: return step == Step::Open ? kErrorFileNotFound : kErrorPathNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case EINVAL: return step == Step::Write ? kErrorGenFailure : kErrorInvalidName;
    case ELOOP: return kErrorCantResolveFilename;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ETXTBSY:
    case EBUSY: return kErrorSharingViolation;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EFBIG: return kErrorFileTooLarge;
    default: return kErrorGenFailure;
    }
}

// Non-blocking, so that a pipe or device at the path can never hold the caller: the
// open of a pipe without a reader fails at once, and reads take what is there.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int g_failNextWrite = 0;

}  // namespace

void failNextWrite(int errno_code) { g_failNextWrite = errno_code; }

FileHandle createFileForWrite(const char* path, uint32_t* error)
{
    const int fd = path ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666) : -1;
    if (fd < 0 && error) *error = path ? windowsError(errno, Step::Create) : kErrorInvalidName;
    return {fd};
}

FileHandle openFileForRead(const char* path, uint32_t* error)
{
    const int fd = path ? ::open(path, O_RDONLY | kOpenFlags) : -1;
    if (fd < 0) {
        if (error) *error = path ? windowsError(errno, Step::Open) : kErrorInvalidName;
        return {};
    }
    // A folder opens for reading here, but not on Windows.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        if (error) *error = kErrorAccessDenied;
        return {};
    }
    return {fd};
}

bool writeFileBytes(FileHandle file, const void* data, size_t bytes, uint32_t* error)
{
    if (g_failNextWrite != 0) {
        const int code = g_failNextWrite;
        g_failNextWrite = 0;
        if (error) *error = windowsError(code, Step::Write);
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(static_cast<int>(file.value), p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing without an error: the device is full.
            if (error) *error = n < 0 ? windowsError(errno, Step::Write) : kErrorDiskFull;
            return false;
        }
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

size_t readFileBytes(FileHandle file, void* data, size_t bytes)
{
    auto* p = static_cast<char*>(data);
    size_t total = 0;
    while (total < bytes) {
        const ssize_t n = ::read(static_cast<int>(file.value), p + total, bytes - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, an error, or nothing there yet
        total += static_cast<size_t>(n);
    }
    return total;
}

void closeFile(FileHandle file)
{
    if (file.valid()) ::close(static_cast<int>(file.value));
}

}  // namespace platform
