// The editor in a real window: what every windowing system shows and drives, and the one
// entry each of them implements (SDL2 natively, Win32 in modhost.exe).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modhost/editor_instance.h"

namespace modhost::cli {

class EditorView {
public:
    // `on_play` runs when the user asks to hear the envelope (Space); it answers a line
    // for the title (where the sound went).
    EditorView(EditorInstance& editor, std::string name, std::function<std::string()> on_play)
        : m_editor(editor), m_name(std::move(name)), m_onPlay(std::move(on_play))
    {
    }

    EditorInstance& editor() { return m_editor; }
    // "modhost window: NAME", then what the host knows to show of the plug-in's pins
    // (plugin_knowledge.h), then where the last play went.
    std::string title() const;
    void play() { m_lastPlay = m_onPlay ? m_onPlay() : std::string(); }

private:
    EditorInstance& m_editor;
    std::string m_name;
    std::function<std::string()> m_onPlay;
    std::string m_lastPlay;
};

// Opens a window with a drawing area of width x height pixels on the view's editor and
// runs until the user closes it (the window's close button or Escape). Mouse buttons,
// Shift and Ctrl become the editor's flags; capture follows the editor's requests; a redraw
// request repaints; a resize changes the drawing area; Space plays. Once the window is up
// it prints "window ready: client X,Y WIDTHxHEIGHT" (the drawing area's top-left on the
// screen) and flushes, for scripts that drive it. Answers an error text, empty on success.
std::string runEditorWindow(EditorView& view, int32_t width, int32_t height);

// Plays mono samples on the default audio device; false with the reason where there is
// none.
bool playSamples(const std::vector<float>& samples, int sample_rate, std::string* error);

}  // namespace modhost::cli
