#include "platform/dialogs.h"

namespace platform {
namespace {

DialogHandler* g_handler = nullptr;

void copyInto(char* buffer, size_t capacity, std::string_view text)
{
    if (!buffer || capacity == 0) return;
    size_t n = 0;
    for (; n < text.size() && n + 1 < capacity && text[n] != '\0'; ++n) buffer[n] = text[n];
    buffer[n] = '\0';
}

std::string_view textIn(const char* buffer, size_t capacity)
{
    if (!buffer) return {};
    size_t n = 0;
    while (n < capacity && buffer[n] != '\0') ++n;
    return {buffer, n};
}

}  // namespace

void setDialogHandler(DialogHandler* handler) { g_handler = handler; }

bool showFileDialog(FileDialogRequest& request)
{
    if (!g_handler) return false;
    std::string path, title;
    if (!g_handler->fileDialog(request.kind, textIn(request.path, request.path_capacity), request.flags, path, title))
        return false;
    copyInto(request.path, request.path_capacity, path);
    copyInto(request.title, request.title_capacity, title);
    return true;
}

void showMessageBox(std::string_view text, std::string_view caption)
{
    if (g_handler) g_handler->messageBox(text, caption);
}

}  // namespace platform
