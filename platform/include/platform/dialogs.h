// The file dialogs and message boxes of the editor. On Windows these are the common
// dialogs; elsewhere the host installs a handler that answers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform_api.h"

namespace platform {

enum class FileDialogKind { Open, Save };

// Common-dialog flag bits the editor passes.
enum FileDialogFlag : uint32_t {
    kOverwritePrompt = 0x2,
    kNoChangeDir = 0x8,
    kPathMustExist = 0x800,
    kFileMustExist = 0x1000,
    kNoNetworkButton = 0x20000
};

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string_view filter_name;  // "Tarrow 8-Stage Envelope Files"
    std::string_view pattern;      // "*.tr8"
    int32_t filter_index = 0;
    uint32_t flags = 0;
    char* path = nullptr;          // in: the proposed file; out: the chosen full path
    size_t path_capacity = 0;      // characters, terminator included
    char* title = nullptr;         // out: the chosen name without its folder
    size_t title_capacity = 0;
};

// Shows the dialog; false when the user cancels. Answers never run past the buffers.
PLATFORM_API bool showFileDialog(FileDialogRequest& request);
// A modal message with a single OK button and no owner window.
PLATFORM_API void showMessageBox(std::string_view text, std::string_view caption);

// Answers the requests where no system dialogs exist.
class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    // `proposed` is the path the caller offers; on acceptance fill path and title.
    virtual bool fileDialog(FileDialogKind kind, std::string_view proposed, uint32_t flags, std::string& path,
                            std::string& title) = 0;
    virtual void messageBox(std::string_view text, std::string_view caption) = 0;
};

// Installed by the host; without one every dialog counts as cancelled and messages go
// nowhere. Not used by the Windows backend.
PLATFORM_API void setDialogHandler(DialogHandler* handler);

}  // namespace platform
