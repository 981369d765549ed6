#include "platform/files.h"

#include <windows.h>

namespace platform {
namespace {

HANDLE toHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

FileHandle fromHandle(HANDLE handle)
{
    return {handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(handle)};
}

}  // namespace

FileHandle createFileForWrite(const char* path, uint32_t* error)
{
    const HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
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
    DWORD written = 0;
    if (WriteFile(toHandle(file), data, static_cast<DWORD>(bytes), &written, nullptr)) return true;
    if (error) *error = GetLastError();
    return false;
}

size_t readFileBytes(FileHandle file, void* data, size_t bytes)
{
    DWORD read = 0;
    if (!ReadFile(toHandle(file), data, static_cast<DWORD>(bytes), &read, nullptr)) return 0;
    return read;
}

void closeFile(FileHandle file)
{
    if (file.valid()) CloseHandle(toHandle(file));
}

}  // namespace platform
