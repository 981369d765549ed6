// An editor beside its audio module, as the editing commands (edit, paint, window) start
// it: the library, the audio module at a rate and block size, the plug-in's dialogs
// answered by the host, the editor in a drawing area, the pins kept with the patch, then
// open and initialise in a host's order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "modhost/dialog_answers.h"
#include "modhost/editor_instance.h"
#include "modhost/output_check.h"
#include "modhost/patch.h"

namespace modhost::cli {

struct EditorSessionOptions {
    std::string library;
    std::vector<std::string> pins;  // NAME=VALUE kept with the patch
    // A file of NAME=VALUE lines, or a JSON patch (".json") whose module with an editor
    // (or first module) gives the pins; implies restored.
    std::string patch;
    bool restored = false;
    std::string size = "200x100";
    double rate = 44100.0;
    int block = 64;
    std::vector<DialogAnswer> answers;  // --save-as, --open, --cancel in the order given
    bool system_dialogs = false;        // Windows: the plug-in shows the system's dialogs
};

struct EditorSession {
    std::optional<Patch> patch;  // the JSON patch the pins came from, if any
    size_t edited = 0;           // its module that the editor belongs to
    AudioSession audio_session;
    ModuleInstance* audio = nullptr;  // owned by audio_session
    std::unique_ptr<DialogAnswers> dialogs;
    std::unique_ptr<DialogRedirect> redirect;
    std::unique_ptr<EditorInstance> editor;  // last: closed first
};

// A JSON patch given as LIB opens the patch's module that has an editor, as --patch.
EditorSession openEditorSession(EditorSessionOptions options);

// The files a session reads (library, patch), which no output may name.
std::vector<NamedFile> sessionInputs(const EditorSessionOptions& options);
// Throws CommandError when an output may not be written (outputsRefusal, canWriteFile).
void checkOutputs(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs);

// The pins as NAME=VALUE lines, which --patch reads back.
std::string patchLines(const EditorInstance& editor);
// The pins as a JSON patch of one module with its editor, which --patch and
// `modhost render` read back: its first audio input takes a gate of SECONDS:VALUE edges,
// and its first audio output is written to a WAV file named after the library. A session
// opened from a JSON patch gives that whole patch back, the edited module's pins in it.
std::string patchJson(const EditorSession& session, const std::string& gate, double seconds);
// Writes patchJson to a ".json" path and patchLines to any other.
void writePatchFile(const EditorSession& session, const std::string& path, const std::string& gate, double seconds);

// The envelope the pins describe, rendered by a fresh audio module of the library with
// a gate of SECONDS:VALUE edges; the first audio output's samples.
std::vector<float> renderPins(const EditorSession& session, const std::string& gate, double seconds);

// Registers --save-as, --open, --cancel (and --system-dialogs on Windows) on a command;
// call the answer given back in the command's callback to collect them in their order.
std::function<void()> addDialogOptions(CLI::App& command, EditorSessionOptions& options);

}  // namespace modhost::cli
