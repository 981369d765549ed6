#include "deferred_dialogs.h"

namespace daw_ui {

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
        // unless one is open already; the editor meanwhile sees a cancel and returns.
        m_answer.reset();
        if (!m_browsing && m_open && m_open(dialog.kind, dialog.proposed)) m_browsing = dialog.kind;
    } catch (...) {
    }
    return std::nullopt;
}

void DeferredDialogs::messageBox(std::string_view text, std::string_view caption)
{
    try {
        if (m_show) m_show(text, caption);
    } catch (...) {
    }
}

}  // namespace daw_ui
