// The file dialogs and message boxes of the editor. On Windows these are the common
// dialogs and MessageBoxA; elsewhere the host installs a handler that answers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_api.h"

namespace platform {

enum class FileDialogKind { Open, Save };

// Common-dialog flag bits (OFN_...) the editor passes.
enum FileDialogFlag : uint32_t {
    kOverwritePrompt = 0x2,
    kNoChangeDir = 0x8,
    kPathMustExist = 0x800,
    kFileMustExist = 0x1000,
    kNoNetworkButton = 0x20000
};

// The common dialog's FNERR_BUFFERTOOSMALL: the chosen name does not fit the buffers.
inline constexpr uint32_t kDialogBufferTooSmall = 0x3003;

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string_view filter_name;  // the one file type offered
    std::string_view pattern;      // its pattern, "*.ext"
    int32_t filter_index = 0;      // 0: none chosen
    uint32_t flags = 0;
    char* path = nullptr;          // in: the proposed file; out: the chosen full path
    size_t path_capacity = 0;      // characters, terminator included
    char* title = nullptr;         // out: the chosen name without its folder
    size_t title_capacity = 0;
};

enum class FileDialogResult {
    Chosen,      // path and title hold the choice
    Cancelled,   // the user closed the dialog
    NameTooLong  // the choice does not fit the buffers; nothing of it was kept
};

// Shows the dialog modally. Unless a name was chosen, path and title keep what they
// held before; a choice is never written past either buffer, and never cut short.
PLATFORM_API FileDialogResult showFileDialog(FileDialogRequest& request);
// A modal message with a single OK button and no owner window.
PLATFORM_API void showMessageBox(std::string_view text, std::string_view caption);

// A dialog as a handler is shown it: everything the caller asked for, no buffers.
struct FileDialogShown {
    FileDialogKind kind = FileDialogKind::Open;
    std::string_view filter_name;
    std::string_view pattern;
    int32_t filter_index = 0;
    uint32_t flags = 0;
    std::string_view proposed;  // the path buffer's text
    size_t path_capacity = 0;
    size_t title_capacity = 0;
};

struct FileDialogAnswer {
    std::string path;   // as the dialog hands it back
    std::string title;  // its name without the folder
};

// Answers the requests where no system dialogs exist. Called on the caller's thread,
// inside the plug-in's call: it must not throw.
class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    // No answer: the dialog was cancelled.
    virtual std::optional<FileDialogAnswer> fileDialog(const FileDialogShown& dialog) = 0;
    virtual void messageBox(std::string_view text, std::string_view caption) = 0;
};

// Installed by the host; without one every dialog counts as cancelled and messages go
// nowhere. The Windows backend shows the system's dialogs and ignores it.
PLATFORM_API void setDialogHandler(DialogHandler* handler);

}  // namespace platform
