// The editor's file dialogs answered by a DAW's file browser, which answers later: the
// editor asks and waits, the browser does not. The first ask opens the browser and is
// answered "cancelled"; when the user has chosen, the host asks the editor again (it
// presses the same button) and this time the dialog answers the chosen path, once. A
// new ask while a browser is open opens another in its place (the DAW's browser keeps
// one at a time), and the choice answers the last.
// A browser that cannot save (DPF's own on X11 without a desktop portal only opens): a
// save dialog is answered with the path it proposes (the editor's "File Name" in the
// folder last chosen, or the user's home) when no file is there; an existing file is
// never overwritten unasked, and the user is told to name another.
// Message boxes go to the DAW side, which shows them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogs.h"

namespace daw_ui {

class DeferredDialogs : public platform::DialogHandler {
public:
    // Opens the browser for a dialog of this kind proposing this path; false when none opened.
    using OpenBrowser = std::function<bool(platform::FileDialogKind kind, std::string_view proposed)>;
    using ShowMessage = std::function<void(std::string_view text, std::string_view caption)>;

    DeferredDialogs(OpenBrowser open, ShowMessage show) : m_open(std::move(open)), m_show(std::move(show)) {}

    // The browser answered: the kind of the dialog that opened it, and no browser is open
    // any longer. Nothing when no browser was open.
    std::optional<platform::FileDialogKind> browserClosed();
    // The next dialog of this kind answers this path (and its name as the title); any
    // other dialog, and every dialog after it, opens the browser again.
    void answerNext(platform::FileDialogKind kind, std::string path);
    void forgetAnswer() { m_answer.reset(); }
    // A button that asks for a file was pressed: a save without a browser may be answered
    // once more. Within one press it is answered once, so that a save whose write fails,
    // and which asks again, ends.
    void buttonPressed() { m_answeredDirectly = false; }

    std::optional<platform::FileDialogAnswer> fileDialog(const platform::FileDialogShown& dialog) override;
    void messageBox(std::string_view text, std::string_view caption) override;

private:
    std::optional<platform::FileDialogAnswer> saveWithoutBrowser(std::string_view proposed);

    struct Answer {
        platform::FileDialogKind kind;
        std::string path;
    };
    OpenBrowser m_open;
    ShowMessage m_show;
    std::optional<Answer> m_answer;
    std::optional<platform::FileDialogKind> m_browsing;  // the kind of the open browser
    bool m_answeredDirectly = false;                     // a save without a browser, this press
};

// The last part of a path: "/a/b.tr8" is "b.tr8".
std::string_view fileNameOf(std::string_view path);
// The folder of a path, without its last '/'; empty for a bare name, "/" for the root.
std::string_view folderOf(std::string_view path);

}  // namespace daw_ui
