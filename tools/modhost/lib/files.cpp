/*
 * Converts between UTF-8 text and file paths, and opens and reads input files with a message for
 * the user when that fails. Input must be a regular file: the name is examined first, then the
 * opened file itself, so a folder, device or pipe is refused rather than read. The platform
 * branches differ in their calls but keep the same contract for the caller.
 */
#include "modhost/files.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modhost {
namespace {

// The constant result lets a caller report and leave in one return statement.
bool fail(std::string* error, std::string message)
{
    if (error) *error = std::move(message);
    return false;
}

std::FILE* refuse(std::string* error, std::string message)
{
    fail(error, std::move(message));
    return nullptr;
}

std::string named(std::string_view what, const std::string& path) { return std::string(what) + " " + path; }

#if defined(_WIN32)
// An empty result means either empty input or a failed conversion, so callers that care must test
// for empty input first.
std::wstring wideOf(std::string_view utf8, DWORD flags)
{
    if (utf8.empty()) return {};
    // The first call only measures; as the length is passed explicitly, no terminator is counted
    // in n.
    const int n = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}
#endif

}  // namespace

std::filesystem::path pathOfUtf8(std::string_view utf8)
{
#if defined(_WIN32)
    // Text that is no UTF-8 (checkPathText refuses it where it matters) keeps what it can.
    return std::filesystem::path(wideOf(utf8, 0));
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

std::string utf8OfPath(const std::filesystem::path& path)
{
#if defined(_WIN32)
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
#else
    return path.native();
#endif
}

bool checkPathText(std::string_view path, std::string_view what, std::string* error)
{
    // The C calls stop at the first NUL, so "a", NUL, "b" would silently open the file "a".
    if (path.find('\0') != std::string_view::npos)
        return fail(error, std::string(what) + " \"" + std::string(path.substr(0, path.find('\0'))) +
                               "\\u0000...\" holds a NUL character, which no file name can");
#if defined(_WIN32)
    if (!path.empty() && wideOf(path, MB_ERR_INVALID_CHARS).empty())
        return fail(error, std::string(what) + " \"" + std::string(path) + "\" is not UTF-8 text");
#endif
    return true;
}

std::FILE* openFile(const std::string& path, const char* mode)
{
    if (!checkPathText(path, "path", nullptr)) return nullptr;
#if defined(_WIN32)
    return _wfopen(pathOfUtf8(path).c_str(), wideOf(mode, 0).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// On success the caller owns the stream and must close it; on failure the result is null and
// error, if given, says why.
std::FILE* openInputFile(const std::string& path, std::string_view what, std::string* error)
{
    if (!checkPathText(path, what, error)) return nullptr;
    const std::string cannot = "cannot read " + named(what, path);
#if defined(_WIN32)
    const std::wstring wide = pathOfUtf8(path).native();
    // CreateFileW as called below cannot open a folder, so without this look a folder would be
    // reported only as unreadable.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return refuse(error, cannot);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return refuse(error, named(what, path) + " is a folder");
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return refuse(error, cannot);
    // Devices (NUL, CON, COM1) and pipes are no disk files.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return refuse(error, named(what, path) + " is not a regular file");
    }
    // From here the descriptor owns the handle, and once _fdopen succeeds the stream owns both.
    // Each failure path therefore closes just the outermost owner.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return refuse(error, cannot);
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (!file) _close(descriptor);
#else
    struct stat status {};
    // Looking before opening keeps a FIFO or device from being opened at all in the usual case.
    if (::stat(path.c_str(), &status) != 0) return refuse(error, cannot);
    if (S_ISDIR(status.st_mode)) return refuse(error, named(what, path) + " is a folder");
    if (!S_ISREG(status.st_mode)) return refuse(error, named(what, path) + " is not a regular file");
    // Without waiting, should the name have become a FIFO since; then looked at again.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return refuse(error, cannot);
    // The current flags are fetched so that clearing O_NONBLOCK leaves the others as they are.
    const int flags = ::fcntl(descriptor, F_GETFL);
    // This overwrites status with the facts of the opened file, which count even if the name now
    // leads elsewhere.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return refuse(error, named(what, path) + " is not a regular file");
    }
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (!file) ::close(descriptor);
#endif
    if (!file) fail(error, cannot);
    return file;
}

// Text keeps its old content if the file cannot be opened. After a later failure it holds whatever
// was read so far, so use it only when the result is true.
bool readInputFile(const std::string& path, std::string_view what, std::uintmax_t most_bytes, std::string& text,
                   std::string* error)
{
    std::FILE* file = openInputFile(path, what, error);
    if (!file) return false;
    text.clear();
    char chunk[1 << 16];
    bool too_long = false;
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text.append(chunk, n);
        // The limit is tested after each chunk, so memory use passes it by at most 64 KiB. A file
        // of exactly most_bytes is accepted.
        if (text.size() > most_bytes) {
            too_long = true;
            break;
        }
    }
    // A zero from fread means end or error alike; the stream must be asked before it is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // The shift by 20 rounds down to whole MiB: a limit of 16777216 bytes is shown as 16.
    if (too_long)
        return fail(error, named(what, path) + " is longer than " + std::to_string(most_bytes >> 20) + " MiB");
    if (failed) return fail(error, "cannot read " + named(what, path));
    return true;
}

// Answers -1 on failure on both platforms and leaves the read position alone.
int64_t openFileSize(std::FILE* file)
{
#if defined(_WIN32)
    return _filelengthi64(_fileno(file));
#else
    struct stat status {};
    return ::fstat(::fileno(file), &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
#endif
}

}  // namespace modhost
