#include "platform/dialogs.h"

#include "platform/bounded_text.h"

namespace platform {
namespace {

DialogHandler* g_handler = nullptr;

}  // namespace

void setDialogHandler(DialogHandler* handler) { g_handler = handler; }

bool showFileDialog(FileDialogRequest& request)
{
    if (!g_handler) return false;
    std::string path, title;
    if (!g_handler->fileDialog(request.kind, textIn(request.path, request.path_capacity), request.flags, path, title))
        return false;
    copyBounded(request.path, request.path_capacity, path);
    copyBounded(request.title, request.title_capacity, title);
    return true;
}

void showMessageBox(std::string_view text, std::string_view caption)
{
    if (g_handler) g_handler->messageBox(text, caption);
}

}  // namespace platform
