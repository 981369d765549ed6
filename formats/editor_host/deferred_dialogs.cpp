#include "formats/editor_host/deferred_dialogs.h"

#include <filesystem>

namespace daw_ui {
namespace {

constexpr char kNotSavedCaption[] = "Error: File not saved";

}  // namespace

std::string_view fileNameOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view folderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::optional<platform::FileDialogKind> DeferredDialogs::browserClosed()
{
    const std::optional<platform::FileDialogKind> kind = m_browsing;
    m_browsing.reset();
    return kind;
}

void DeferredDialogs::answerNext(platform::FileDialogKind kind, std::string path)
{
    m_answer = Answer{kind, std::move(path)};
}

std::optional<platform::FileDialogAnswer> DeferredDialogs::fileDialog(const platform::FileDialogShown& dialog)
{
    // Inside the editor's call: nothing may escape.
    try {
        if (m_answer && m_answer->kind == dialog.kind) {
            platform::FileDialogAnswer answer{std::move(m_answer->path), {}};
            m_answer.reset();
            answer.title = std::string(fileNameOf(answer.path));
            return answer;
        }
        // Asked again (a save that failed comes back to its dialog) or anew: the browser,
        // which replaces one still open (so that a browser whose answer never comes holds
        // nothing up); the editor meanwhile sees a cancel and returns.
        m_answer.reset();
        m_browsing.reset();
        if (m_open && m_open(dialog.kind, dialog.proposed)) {
            m_browsing = dialog.kind;
            return std::nullopt;
        }
        if (dialog.kind == platform::FileDialogKind::Save) return saveWithoutBrowser(dialog.proposed);
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<platform::FileDialogAnswer> DeferredDialogs::saveWithoutBrowser(std::string_view proposed)
{
    if (m_answeredDirectly) return std::nullopt;
    const std::string path(proposed);
    std::error_code ec;
    if (path.empty() || path.front() != '/') {
        messageBox("No folder to save \"" + path + "\" in.", kNotSavedCaption);
        return std::nullopt;
    }
    // Anything there, or a folder that cannot be looked into, counts as taken.
    const std::filesystem::file_type there = std::filesystem::symlink_status(path, ec).type();
    if (there != std::filesystem::file_type::not_found) {
        const char* why = there == std::filesystem::file_type::none ? " cannot be checked." : " exists.";
        messageBox(path + why + "\nGive \"File Name\" another name to save, or remove the file.", kNotSavedCaption);
        return std::nullopt;
    }
    m_answeredDirectly = true;
    return platform::FileDialogAnswer{path, std::string(fileNameOf(path))};
}

void DeferredDialogs::messageBox(std::string_view text, std::string_view caption)
{
    try {
        if (m_show) m_show(text, caption);
    } catch (...) {
    }
}

}  // namespace daw_ui
