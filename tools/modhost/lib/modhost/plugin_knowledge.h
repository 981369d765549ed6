// What the host knows of a particular plug-in beyond the interface every plug-in shares:
// gestures of its own for scripts, what a window's title shows of its pins, and texts of
// its own that a check may put on its pins. The host's core and the validator ask for it
// by the library and use what they get without knowing the plug-in; the one place that
// knows plug-ins (plugin_aware/) adds an entry for each before main runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "modhost/library.h"
#include "modhost/random.h"

namespace modhost {

class EditorInstance;

// A script gesture of a plug-in's own ("drag node N by DX,DY"). Like press and click it
// presses, so that it may be held.
struct ScriptVerb {
    std::string_view verb;  // the line's first word
    std::string_view name;  // as the list of gestures names it
    // Runs the gesture of the line's words (the verb first); with `hold` its press is
    // kept. False with the reason when the words make no such gesture.
    bool (*run)(EditorInstance& editor, const std::vector<std::string>& words, bool hold, std::string* why);
};

// A text for a text pin, of the kind the plug-in reads as finite numbers: with it on the
// pin, the module must play finite samples.
struct FinitePinText {
    std::string_view pin;
    std::string (*make)(Random& random);
};

struct PluginKnowledge {
    std::string_view identifier;  // the module's identifier property
    std::vector<ScriptVerb> verbs;
    // What a window's title shows of the editor's pins after the library's name,
    // " | ..." for each part.
    std::string (*title)(const EditorInstance& editor) = nullptr;
    std::vector<FinitePinText> finite_texts;
};

// Adds an entry; `knowledge` must outlive every lookup.
void addPluginKnowledge(const PluginKnowledge& knowledge);
// The entry for the library's module, by its identifier; null for a plug-in the host
// knows by its interface alone.
const PluginKnowledge* knowledgeOf(const PluginLibrary& library);

}  // namespace modhost
