#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Access problems read as the system's access-denied code; others keep errno.
uint32_t openError(int code) { return code == EACCES || code == EPERM ? kErrorAccessDenied : static_cast<uint32_t>(code); }

}  // namespace

FileHandle createFileForWrite(const char* path, uint32_t* error)
{
    const int fd = path ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (fd < 0 && error) *error = path ? openError(errno) : kErrorAccessDenied;
    return {fd};
}

FileHandle openFileForRead(const char* path, uint32_t* error)
{
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0 && error) *error = path ? openError(errno) : kErrorAccessDenied;
    return {fd};
}

bool writeFileBytes(FileHandle file, const void* data, size_t bytes, uint32_t* error)
{
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(static_cast<int>(file.value), p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC;
            if (error) *error = code == EROFS || code == EBADF ? kErrorFileReadOnly : static_cast<uint32_t>(code);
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
        if (n <= 0) break;
        total += static_cast<size_t>(n);
    }
    return total;
}

void closeFile(FileHandle file)
{
    if (file.valid()) ::close(static_cast<int>(file.value));
}

}  // namespace platform
