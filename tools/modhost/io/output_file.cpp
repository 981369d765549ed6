#include "modhost/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "modhost/files.h"

namespace modhost {
namespace {

#if defined(_WIN32)
using NameChar = wchar_t;
// Names are UTF-8 on every target; Windows takes them as UTF-16.
std::wstring systemName(const std::string& name) { return pathOfUtf8(name).wstring(); }
int removeName(const wchar_t* name) { return _wunlink(name); }
int processId() { return _getpid(); }
#else
using NameChar = char;
std::string systemName(const std::string& name) { return name; }
int removeName(const char* name) { return ::unlink(name); }
int processId() { return ::getpid(); }
#endif
using SystemName = std::basic_string<NameChar>;

// The temporaries a signal must remove: fixed storage, so that the handler only reads
// memory and calls unlink, both safe in a signal handler.
constexpr int kSlots = 64;
constexpr size_t kNameUnits = 4096;
NameChar g_names[kSlots][kNameUnits];
volatile std::sig_atomic_t g_used[kSlots];
std::atomic<bool> g_handlersInstalled{false};

extern "C" void removeTemporariesAndDie(int signal_number)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i]) removeName(g_names[i]);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void installHandlers()
{
    if (g_handlersInstalled.exchange(true)) return;
    for (int signal_number : {SIGINT, SIGTERM}) {
        // A signal the user's shell told the tool to ignore stays ignored.
        if (std::signal(signal_number, removeTemporariesAndDie) == SIG_IGN) std::signal(signal_number, SIG_IGN);
    }
}

// A slot holding `name`, or -1 when none is free (the file is then only removed on
// the ordinary paths).
int registerTemporary(const SystemName& name)
{
    installHandlers();
    if (name.size() + 1 > kNameUnits) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (g_used[i]) continue;
        std::memcpy(g_names[i], name.c_str(), (name.size() + 1) * sizeof(NameChar));
        std::atomic_signal_fence(std::memory_order_seq_cst);  // the name is whole before the handler may read it
        g_used[i] = 1;
        return i;
    }
    return -1;
}

void unregisterTemporary(int slot)
{
    if (slot >= 0) g_used[slot] = 0;
}

std::string systemError(int number) { return std::strerror(number); }

// A test's full disk: every output file takes at most this many bytes.
uint64_t diskLimit()
{
    const char* text = std::getenv("MODHOST_TEST_DISK_BYTES");
    if (!text || !*text) return UINT64_MAX;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(text, &end, 10);
    return *end ? UINT64_MAX : bytes;
}

enum class Target { Missing, Regular, Folder, Device };

Target targetOf(const std::string& path)
{
#if defined(_WIN32)
    const std::wstring name = systemName(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Target::Folder;
    // Devices (NUL, CON, and under Wine /dev/full) answer a type other than a disk file's.
    HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return attributes == INVALID_FILE_ATTRIBUTES ? Target::Missing : Target::Regular;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? Target::Regular : Target::Device;
#else
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return Target::Missing;
    if (S_ISDIR(status.st_mode)) return Target::Folder;
    return S_ISREG(status.st_mode) ? Target::Regular : Target::Device;
#endif
}

// A new file of its own, never one that exists; nullptr with errno set.
std::FILE* createExclusive(const SystemName& name)
{
#if defined(_WIN32)
    int fd = -1;
    if (_wsopen_s(&fd, name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
#else
    const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
#endif
    if (!file) {
        const int saved = errno;
#if defined(_WIN32)
        _close(fd);
#else
        ::close(fd);
#endif
        errno = saved;
    }
    return file;
}

std::FILE* openInPlace(const std::string& path)
{
#if defined(_WIN32)
    return _wfopen(systemName(path).c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

bool seekFile(std::FILE* file, uint64_t offset)
{
#if defined(_WIN32)
    return _fseeki64(file, static_cast<int64_t>(offset), SEEK_SET) == 0;
#else
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, std::string* error)
{
    auto refuse = [&](const std::string& why) -> std::unique_ptr<OutputFile> {
        if (error) *error = "cannot write " + path + ": " + why;
        return nullptr;
    };
    if (path.empty()) return refuse("no file name");
    std::unique_ptr<OutputFile> out(new OutputFile());
    out->m_path = path;
    out->m_limit = diskLimit();
    const Target target = targetOf(path);
    if (target == Target::Folder) return refuse("it is a folder");
    if (target == Target::Device) {
        out->m_file = openInPlace(path);
        if (!out->m_file) return refuse(systemError(errno));
        return out;
    }
    try {
        // A link is followed: its target gets the new bytes, the link stays.
        std::filesystem::path final_name = pathOfUtf8(path);
        if (target == Target::Regular) final_name = std::filesystem::canonical(final_name);
        out->m_final = utf8OfPath(final_name);
        std::filesystem::path folder = final_name.parent_path();
        static std::atomic<unsigned> counter{0};
        const std::string temporary_leaf = "." + utf8OfPath(final_name.filename()) + ".modhost-" +
                                           std::to_string(processId()) + "-" + std::to_string(counter++) + ".tmp";
        out->m_temporary = utf8OfPath(folder.empty() ? pathOfUtf8(temporary_leaf) : folder / pathOfUtf8(temporary_leaf));
    } catch (const std::exception& e) {
        return refuse(e.what());
    }
    const SystemName temporary = systemName(out->m_temporary);
    // Registered before it exists, so that no signal can leave it behind.
    out->m_slot = registerTemporary(temporary);
    out->m_file = createExclusive(temporary);
    if (!out->m_file) {
        const int number = errno;
        unregisterTemporary(out->m_slot);
        out->m_slot = -1;
        out->m_temporary.clear();
        return refuse(systemError(number));
    }
#if !defined(_WIN32)
    // A file written over keeps who may read it.
    struct stat before {};
    if (target == Target::Regular && ::stat(out->m_final.c_str(), &before) == 0) {
        ::fchmod(::fileno(out->m_file), before.st_mode & 07777);
        out->m_replaces = true;
    }
#endif
    return out;
}

OutputFile::~OutputFile()
{
    if (m_file) std::fclose(m_file);
    if (!m_temporary.empty() && !m_published) {
        removeName(systemName(m_temporary).c_str());
        unregisterTemporary(m_slot);
    }
}

bool OutputFile::fail(const std::string& what)
{
    if (m_error.empty()) m_error = "write error on " + m_path + ": " + what;
    return false;
}

bool OutputFile::write(const void* data, size_t bytes)
{
    if (!m_error.empty() || !m_file || m_closed) return false;
    if (m_position + bytes > m_limit) return fail(systemError(ENOSPC));
    if (bytes > 0 && std::fwrite(data, 1, bytes, m_file) != bytes) return fail(systemError(errno));
    m_position += bytes;
    if (m_position > m_size) m_size = m_position;
#if defined(__linux__)
    // A long file is handed to the disk as it grows, so that the fsync at close waits for
    // its last stretch only rather than all of it. Only a start: errors show at fsync.
    constexpr uint64_t kWritebackBytes = uint64_t{8} << 20;
    if (m_replaces && m_size - m_written_back >= kWritebackBytes) {
        if (std::fflush(m_file) != 0) return fail(systemError(errno));
        ::sync_file_range(::fileno(m_file), static_cast<off_t>(m_written_back), static_cast<off_t>(m_size - m_written_back),
                          SYNC_FILE_RANGE_WRITE);
        m_written_back = m_size;
    }
#endif
    return true;
}

bool OutputFile::seek(uint64_t offset)
{
    if (!m_error.empty() || !m_file || m_closed) return false;
    if (!seekFile(m_file, offset)) return fail(systemError(errno));
    m_position = offset;
    return true;
}

bool OutputFile::close(std::string* error)
{
    if (!m_closed && m_file) {
        m_closed = true;
        errno = 0;
        if (std::fflush(m_file) != 0 || std::ferror(m_file)) fail(systemError(errno ? errno : EIO));
#if !defined(_WIN32)
        // The bytes on the disk before the name is given to them, where the name holds a
        // file that the rename would otherwise risk losing to a crash of the system. A new
        // name has nothing to lose, and is left to the system's own writeback.
        if (m_error.empty() && m_replaces && ::fsync(::fileno(m_file)) != 0) fail(systemError(errno));
#endif
        if (std::fclose(m_file) != 0) fail(systemError(errno ? errno : EIO));
        m_file = nullptr;
    }
    if (m_error.empty()) return true;
    if (error) *error = m_error;
    return false;
}

bool OutputFile::publish(std::string* error)
{
    if (!m_closed || !m_error.empty()) {
        if (error) *error = m_error.empty() ? "write error on " + m_path + ": not closed" : m_error;
        return false;
    }
    if (m_temporary.empty() || m_published) return true;
#if defined(_WIN32)
    const bool renamed = MoveFileExW(systemName(m_temporary).c_str(), systemName(m_final).c_str(),
                                     MOVEFILE_REPLACE_EXISTING) != 0;
    const std::string why = "cannot replace it (error " + std::to_string(GetLastError()) + ")";
#else
    const bool renamed = std::rename(m_temporary.c_str(), m_final.c_str()) == 0;
    const std::string why = systemError(errno);
#endif
    if (!renamed) {
        fail(why);
        if (error) *error = m_error;
        return false;
    }
    m_published = true;
    unregisterTemporary(m_slot);
    return true;
}

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* error)
{
    auto file = OutputFile::open(path, error);
    if (!file) return false;
    file->write(bytes);
    return file->commit(error);
}

bool canWriteFile(const std::string& path, std::string* error)
{
    // A device or pipe is written in place, and opening a pipe would wait for its reader.
    if (targetOf(path) == Target::Device) return true;
    // The temporary an output would use, made and removed at once.
    return OutputFile::open(path, error) != nullptr;
}

}  // namespace modhost
