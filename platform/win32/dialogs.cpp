/*
 * Shows the system's modal file and message dialogs. A file request is checked, its buffers are
 * copied, and the common dialog then edits the caller's buffers in place. On a choice they stay as
 * the dialog left them; on any other outcome the copies are put back.
 */
#include "platform/dialogs.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace platform {

// The handler is ignored here: the system's own dialogs are always shown.
void setDialogHandler(DialogHandler*) {}

FileDialogResult showFileDialog(FileDialogRequest& request)
{
    if (!request.path || request.path_capacity == 0 || request.path_capacity > 0xFFFF ||
        request.title_capacity > 0xFFFF)
        return FileDialogResult::Cancelled;
    // The filter is "name\0pattern\0\0".
    std::string filter(request.filter_name);
    // Appended as a char because a literal would end at its first null. "Text" and "*.txt" become
    // Text\0*.txt\0\0, the list's end being the empty string.
    filter += '\0';
    filter.append(request.pattern);
    filter += '\0';
    filter += '\0';
    // The dialog reads this buffer as the initial file name, so it must be terminated beforehand.
    request.path[request.path_capacity - 1] = '\0';
    // A dialog that fails may leave its buffers changed (a buffer too small gets the
    // size it needs in its first bytes); the caller keeps what it had.
    const std::vector<char> path_before(request.path, request.path + request.path_capacity);
    // A null title gives an empty copy, which makes the later restore a no-op.
    const std::vector<char> title_before(request.title, request.title ? request.title + request.title_capacity : nullptr);

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(request.filter_index);
    dialog.lpstrFile = request.path;
    dialog.nMaxFile = static_cast<DWORD>(request.path_capacity);
    dialog.lpstrFileTitle = request.title;
    dialog.nMaxFileTitle = request.title ? static_cast<DWORD>(request.title_capacity) : 0;
    dialog.Flags = request.flags;
    const BOOL chosen =
        request.kind == FileDialogKind::Save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    if (chosen) {
        request.path[request.path_capacity - 1] = '\0';
        if (request.title && request.title_capacity > 0) request.title[request.title_capacity - 1] = '\0';
        return FileDialogResult::Chosen;
    }
    // Asked right after the failure, before another common dialog call can replace the code; a
    // plain cancel gives 0.
    const bool too_long = CommDlgExtendedError() == kDialogBufferTooSmall;
    std::copy(path_before.begin(), path_before.end(), request.path);
    std::copy(title_before.begin(), title_before.end(), request.title);
    return too_long ? FileDialogResult::NameTooLong : FileDialogResult::Cancelled;
}

void showMessageBox(std::string_view text, std::string_view caption)
{
    const std::string t(text), c(caption);
    MessageBoxA(nullptr, t.c_str(), c.c_str(), MB_OK);
}

}  // namespace platform
