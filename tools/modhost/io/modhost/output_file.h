// A file the host writes for the user, made so that the user's earlier file survives
// anything short of success: the bytes go to a temporary file in the same folder, every
// write and the close are checked, and only then is the temporary renamed over the name.
// A failure, an exception or SIGINT/SIGTERM removes the temporary and leaves the name
// as it was. A name that is a device or a pipe (/dev/null, /dev/stdout) is written as it
// stands, since nothing can be renamed over it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace modhost {

class OutputFile {
public:
    // Nullptr with the reason when no temporary can be made beside `path`.
    static std::unique_ptr<OutputFile> open(const std::string& path, std::string* error);
    ~OutputFile();  // removes the temporary unless it was published
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Each false after the first failure; error() says what failed.
    bool write(const void* data, size_t bytes);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool seek(uint64_t offset);
    uint64_t tell() const { return m_position; }
    uint64_t size() const { return m_size; }

    // The checked close of the temporary: everything written has reached the system.
    bool close(std::string* error);
    // Renames the closed temporary over the name; the name is untouched until here.
    bool publish(std::string* error);
    // close, then publish.
    bool commit(std::string* error) { return close(error) && publish(error); }

    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

private:
    OutputFile() = default;
    bool fail(const std::string& what);

    std::string m_path;       // as the user named it
    std::string m_final;      // what the temporary is renamed to (a link's target)
    std::string m_temporary;  // empty for a device or pipe, written in place
    std::FILE* m_file = nullptr;
    int m_slot = -1;  // of the temporary in the list the signal handler removes
    uint64_t m_position = 0;
    uint64_t m_size = 0;
    uint64_t m_written_back = 0;  // bytes already handed to the disk's writeback
    uint64_t m_limit = UINT64_MAX;  // bytes the disk takes (a test's full disk)
    bool m_replaces = false;  // the name holds a file now
    bool m_closed = false;
    bool m_published = false;
    std::string m_error;
};

// The whole of `bytes` as the file `path`, through an OutputFile.
bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* error);

// Whether `path` could be written now: its folder exists and takes a new file, and it is
// no folder itself. Leaves nothing behind.
bool canWriteFile(const std::string& path, std::string* error);

}  // namespace modhost
