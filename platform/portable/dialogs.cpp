/*
 * Passes file requests and messages to the one handler held in a global, which is read at each
 * call. The handler sees the proposed path as a read-only view, and its answer is checked against
 * both buffers before either is written, so a refused choice leaves them untouched. The pointer is
 * not owned: a handler must stay alive while it is installed.
 */
#include "platform/dialogs.h"

#include "platform/bounded_text.h"

namespace platform {
namespace {

DialogHandler* g_handler = nullptr;

// Strictly less, to leave room for the terminator: a capacity of 8 takes 7 characters. An embedded
// zero is refused because copyBounded would stop there.
bool fits(const std::string& text, size_t capacity) { return text.size() < capacity && text.find('\0') == std::string::npos; }

}  // namespace

void setDialogHandler(DialogHandler* handler) { g_handler = handler; }

FileDialogResult showFileDialog(FileDialogRequest& request)
{
    if (!g_handler || !request.path || request.path_capacity == 0) return FileDialogResult::Cancelled;
    const FileDialogShown shown{request.kind,
                                request.filter_name,
                                request.pattern,
                                request.filter_index,
                                request.flags,
                                textIn(request.path, request.path_capacity),
                                request.path_capacity,
                                request.title ? request.title_capacity : 0};
    const std::optional<FileDialogAnswer> answer = g_handler->fileDialog(shown);
    if (!answer) return FileDialogResult::Cancelled;
    // As the common dialog refuses a name its buffers cannot hold, rather than hand
    // back part of it.
    if (!fits(answer->path, request.path_capacity) || (request.title && !fits(answer->title, request.title_capacity)))
        return FileDialogResult::NameTooLong;
    copyBounded(request.path, request.path_capacity, answer->path);
    if (request.title) copyBounded(request.title, request.title_capacity, answer->title);
    return FileDialogResult::Chosen;
}

void showMessageBox(std::string_view text, std::string_view caption)
{
    if (g_handler) g_handler->messageBox(text, caption);
}

}  // namespace platform
