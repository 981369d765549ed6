#include "platform/dialogs.h"

#include <windows.h>
#include <commdlg.h>

namespace platform {

void setDialogHandler(DialogHandler*) {}

bool showFileDialog(FileDialogRequest& request)
{
    if (!request.path || request.path_capacity == 0 || request.path_capacity > 0xFFFF) return false;
    // The filter is "name\0pattern\0\0".
    std::string filter(request.filter_name);
    filter += '\0';
    filter.append(request.pattern);
    filter += '\0';
    filter += '\0';
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(request.filter_index);
    dialog.lpstrFile = request.path;
    dialog.nMaxFile = static_cast<DWORD>(request.path_capacity);
    dialog.lpstrFileTitle = request.title;
    dialog.nMaxFileTitle = request.title ? static_cast<DWORD>(request.title_capacity) : 0;
    dialog.Flags = request.flags;
    request.path[request.path_capacity - 1] = '\0';
    return request.kind == FileDialogKind::Save ? GetSaveFileNameA(&dialog) != 0 : GetOpenFileNameA(&dialog) != 0;
}

void showMessageBox(std::string_view text, std::string_view caption)
{
    const std::string t(text), c(caption);
    MessageBoxA(nullptr, t.c_str(), c.c_str(), MB_OK);
}

}  // namespace platform
