/*
 * Answers a plug-in's file dialogs and message boxes without showing a window. A file dialog
 * enters at fileDialog, which asks choose for a path: queued answers go first, in order, then a
 * console prompt if enabled, and otherwise the dialog is cancelled. Dialogs and messages are
 * recorded, and also printed when an output stream is set. Off Windows, DialogRedirect makes these
 * answers the platform library's handler for as long as it lives.
 */
#include "modhost/dialog_answers.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "modhost/files.h"

namespace modhost {
namespace {

const char* dialogName(platform::FileDialogKind kind)
{
    return kind == platform::FileDialogKind::Save ? "save dialog" : "open dialog";
}

const char* answerOption(DialogAnswer::Kind kind)
{
    switch (kind) {
    case DialogAnswer::Kind::SaveAs: return "--save-as";
    case DialogAnswer::Kind::Open: return "--open";
    default: return "--cancel";
    }
}

bool exists(const std::string& path)
{
    // With an error code passed in, a lookup that fails counts as "not there" instead of throwing.
    std::error_code ignored;
    return std::filesystem::exists(pathOfUtf8(path), ignored);
}

// One line from standard input; none at its end.
std::optional<std::string> readLine()
{
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    // Input with Windows line ends would otherwise leave '\r' in the file name, and a blank line
    // would no longer count as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string fileTitleOf(const std::string& path)
{
#if defined(_WIN32)
    // The colon covers a path relative to a drive: "C:song.mid" gives "song.mid".
    const size_t cut = path.find_last_of("\\/:");
#else
    const size_t cut = path.find_last_of('/');
#endif
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void DialogAnswers::say(const std::string& line) const
{
    if (!m_out) return;
    std::fprintf(m_out, "modhost: %s\n", line.c_str());
    std::fflush(m_out);
}

std::optional<platform::FileDialogAnswer> DialogAnswers::fileDialog(const platform::FileDialogShown& dialog) noexcept
{
    try {
        // The record outlives the call, so the texts the dialog only views are copied into strings
        // of its own.
        DialogShown shown{dialog.kind,
                          std::string(dialog.filter_name),
                          std::string(dialog.pattern),
                          dialog.filter_index,
                          dialog.flags,
                          std::string(dialog.proposed),
                          dialog.path_capacity,
                          dialog.title_capacity,
                          std::nullopt};
        shown.answer = choose(dialog);
        const std::string what = std::string(dialogName(dialog.kind)) + " (\"" + shown.filter_name + "\" " +
                                 shown.pattern + "): ";
        if (!shown.answer) {
            say(what + "cancelled");
        } else {
            say(what + shown.answer->path);
            // A size equal to the capacity is already too long, for the terminating zero needs a
            // place: 260 characters hold a path of 259. A title capacity of 0 skips the title
            // check. The answer is still returned; this only reports it.
            if (shown.answer->path.size() >= dialog.path_capacity ||
                (dialog.title_capacity > 0 && shown.answer->title.size() >= dialog.title_capacity))
                say("that name does not fit the plug-in's buffers (" + std::to_string(dialog.path_capacity) +
                    " characters for the path, " + std::to_string(dialog.title_capacity) + " for the name)");
        }
        m_dialogs.push_back(shown);
        return shown.answer;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<platform::FileDialogAnswer> DialogAnswers::choose(const platform::FileDialogShown& dialog)
{
    std::optional<std::string> path;
    if (!m_answers.empty()) {
        const DialogAnswer answer = m_answers.front();
        // Removed before its kind is checked, so an answer that does not fit is used up too: with
        // an open answer queued before a save answer, the first save dialog is cancelled and the
        // second gets the save answer.
        m_answers.pop_front();
        const DialogAnswer::Kind fits =
            dialog.kind == platform::FileDialogKind::Save ? DialogAnswer::Kind::SaveAs : DialogAnswer::Kind::Open;
        if (answer.kind == DialogAnswer::Kind::Cancel) return std::nullopt;
        if (answer.kind != fits) {
            say(std::string("the next answer, ") + answerOption(answer.kind) + " " + answer.path + ", is not for a " +
                dialogName(dialog.kind));
            return std::nullopt;
        }
        path = answer.path;
    } else if (m_prompt) {
        path = promptFor(dialog);
    }
    if (!path) return std::nullopt;
    return platform::FileDialogAnswer{*path, fileTitleOf(*path)};
}

std::optional<std::string> DialogAnswers::promptFor(const platform::FileDialogShown& dialog)
{
    std::FILE* out = m_out ? m_out : stderr;
    const bool saving = dialog.kind == platform::FileDialogKind::Save;
    // As the dialog would, it asks again until the choice satisfies its flags.
    for (;;) {
        // The texts are views with no promised terminator, hence the explicit lengths. A proposed
        // name appears in brackets, as in: Save as ("MIDI" *.mid) [song.mid].
        std::fprintf(out, "%s (\"%.*s\" %.*s)%s%.*s%s; an empty line cancels: ", saving ? "Save as" : "Open",
                     static_cast<int>(dialog.filter_name.size()), dialog.filter_name.data(),
                     static_cast<int>(dialog.pattern.size()), dialog.pattern.data(), dialog.proposed.empty() ? "" : " [",
                     static_cast<int>(dialog.proposed.size()), dialog.proposed.data(),
                     dialog.proposed.empty() ? "" : "]");
        std::fflush(out);
        const std::optional<std::string> line = readLine();
        // End of input must cancel as well, or the loop would ask forever.
        if (!line || line->empty()) return std::nullopt;
        if (saving && (dialog.flags & platform::kOverwritePrompt) && exists(*line)) {
            std::fprintf(out, "%s exists. Replace it? [y/N] ", line->c_str());
            std::fflush(out);
            const std::optional<std::string> yes = readLine();
            if (!yes) return std::nullopt;
            if (*yes != "y" && *yes != "Y") continue;
        }
        if (!saving && (dialog.flags & platform::kFileMustExist) && !exists(*line)) {
            std::fprintf(out, "%s: file not found\n", line->c_str());
            continue;
        }
        return line;
    }
}

void DialogAnswers::messageBox(std::string_view text, std::string_view caption) noexcept
{
    try {
        // Recorded before the stream is checked, so a silent host keeps its messages too.
        m_messages.push_back({std::string(text), std::string(caption)});
        if (!m_out) return;
        // The caption, then the text a line at a time, as a box would stack them.
        std::fprintf(m_out, "modhost: message \"%.*s\" [OK]\n", static_cast<int>(caption.size()), caption.data());
        size_t start = 0;
        // The "<=" lets an empty text print one blank line. For "a\nb" the starts are 0 and 2, and
        // 4 ends the loop; min turns "no newline found" into the end of the text.
        while (start <= text.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            std::fprintf(m_out, "  %.*s\n", static_cast<int>(end - start), text.data() + start);
            start = end + 1;
        }
        std::fflush(m_out);
    } catch (...) {
    }
}

#if !defined(_WIN32)

// Natively every plug-in reaches the platform library's one handler.
struct DialogRedirect::Saved : platform::DialogHandler {
    explicit Saved(DialogAnswers& a) : answers(a) {}
    std::optional<platform::FileDialogAnswer> fileDialog(const platform::FileDialogShown& dialog) override
    {
        return answers.fileDialog(dialog);
    }
    void messageBox(std::string_view text, std::string_view caption) override { answers.messageBox(text, caption); }
    // Held by reference, so the answers must outlive the redirect.
    DialogAnswers& answers;
};

DialogRedirect::DialogRedirect(DialogAnswers& answers, const PluginLibrary&)
    : m_saved(std::make_unique<Saved>(answers)), m_active(true)
{
    platform::setDialogHandler(m_saved.get());
}

// This body runs before m_saved is destroyed, so the platform library drops its pointer while the
// handler still exists.
DialogRedirect::~DialogRedirect() { platform::setDialogHandler(nullptr); }

#endif

}  // namespace modhost
