// An editor beside its audio module, as the editing commands (edit, paint, window) start
// it: the library, the audio module at a rate and block size, the editor in a drawing
// area, the pins kept with the patch, then open and initialise in a host's order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "modhost/editor_instance.h"

namespace modhost::cli {

struct EditorSessionOptions {
    std::string library;
    std::vector<std::string> pins;  // NAME=VALUE kept with the patch
    std::string patch;              // a file of NAME=VALUE lines; implies restored
    bool restored = false;
    std::string size = "200x100";
    double rate = 44100.0;
    int block = 64;
};

struct EditorSession {
    AudioSession audio_session;
    ModuleInstance* audio = nullptr;  // owned by audio_session
    std::unique_ptr<EditorInstance> editor;
};

EditorSession openEditorSession(const EditorSessionOptions& options);

// The pins as NAME=VALUE lines, which --patch reads back.
std::string patchLines(const EditorInstance& editor);

// The envelope the pins describe, rendered by a fresh audio module of the library with
// a gate of SECONDS:VALUE edges; the first audio output's samples.
std::vector<float> renderPins(const EditorSession& session, const std::string& gate, double seconds);

}  // namespace modhost::cli
