// The host's side of a plug-in's file dialogs and message boxes: dialogs answered from
// a list given in advance (then from a prompt on a terminal, or cancelled), messages
// shown on a stream, and both kept for whoever drives the host to read.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modhost/library.h"
#include "platform/dialogs.h"

namespace modhost {

struct DialogAnswer {
    enum class Kind { SaveAs, Open, Cancel };
    Kind kind = Kind::Cancel;
    std::string path;  // for SaveAs and Open
};

// One file dialog as the plug-in asked for it, and what the host answered.
struct DialogShown {
    platform::FileDialogKind kind;
    std::string filter_name;
    std::string pattern;
    int32_t filter_index;
    uint32_t flags;
    std::string proposed;
    size_t path_capacity;
    size_t title_capacity;
    std::optional<platform::FileDialogAnswer> answer;  // none: cancelled
};

struct MessageShown {
    std::string text;
    std::string caption;
};

class DialogAnswers {
public:
    // Messages and a line per dialog go to `out` (none: kept only). With `prompt`, a
    // dialog that finds no answer left asks on standard input.
    explicit DialogAnswers(std::FILE* out = nullptr, bool prompt = false) : m_out(out), m_prompt(prompt) {}

    // Answers taken in order, one per dialog shown.
    void add(DialogAnswer answer) { m_answers.push_back(std::move(answer)); }
    size_t answersLeft() const { return m_answers.size(); }
    // Forgets the answers no dialog took.
    void dropAnswers() { m_answers.clear(); }

    // A dialog the plug-in shows; no answer: cancelled. Never throws: it runs inside
    // the plug-in's call.
    std::optional<platform::FileDialogAnswer> fileDialog(const platform::FileDialogShown& dialog) noexcept;
    void messageBox(std::string_view text, std::string_view caption) noexcept;

    const std::vector<DialogShown>& dialogs() const { return m_dialogs; }
    const std::vector<MessageShown>& messages() const { return m_messages; }
    void clear()
    {
        m_dialogs.clear();
        m_messages.clear();
    }

private:
    std::optional<platform::FileDialogAnswer> choose(const platform::FileDialogShown& dialog);
    std::optional<std::string> promptFor(const platform::FileDialogShown& dialog);
    void say(const std::string& line) const;

    std::FILE* m_out;
    bool m_prompt;
    std::deque<DialogAnswer> m_answers;
    std::vector<DialogShown> m_dialogs;
    std::vector<MessageShown> m_messages;
};

// While it lives, the dialogs and message boxes of `library` reach `answers`. Natively
// the platform library takes them from every plug-in; on Windows the library's own
// calls of the common dialogs and MessageBoxA are redirected to the host. One at a
// time; both must outlive it.
class DialogRedirect {
public:
    DialogRedirect(DialogAnswers& answers, const PluginLibrary& library);
    ~DialogRedirect();
    DialogRedirect(const DialogRedirect&) = delete;
    DialogRedirect& operator=(const DialogRedirect&) = delete;

    // False when the library's dialogs could not be reached (it shows the system's).
    bool active() const { return m_active; }

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
    bool m_active = false;
};

// The name part of a path as the dialogs give it: what follows the last folder
// separator ('/' or, on Windows, '\\' and a drive's ':').
std::string fileTitleOf(const std::string& path);

}  // namespace modhost
