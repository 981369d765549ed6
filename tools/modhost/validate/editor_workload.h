// What the editor's checks share (editor.cpp, paint.cpp, files.cpp): an editor beside
// its audio module, the steps of a user or a host at it, and the look at its pins after
// each: no NaN or infinity may come from the editor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "modhost/editor_instance.h"
#include "modhost/module_instance.h"
#include "validate/check.h"

namespace modhost::validate {

struct EditorPair {
    std::unique_ptr<ModuleInstance> audio;
    std::unique_ptr<EditorInstance> editor;  // freed first, as members go: it holds on to its audio module
};

// An editor beside a fresh audio module, neither opened nor initialised. Skips the
// check when the library has no editor.
EditorPair newEditor(CheckContext& context, float rate = 44100.0f, int32_t block = 256);

// A text that reads as NaN or an infinity somewhere ("nan", "inf", any case).
bool holdsNonFiniteNumber(const std::string& text);

// Everything the editor wrote since the last look, and every Float pin now: no NaN, no
// infinity. Texts the host itself wrote before (`host_texts`) are the host's.
void checkPins(CheckContext& context, EditorInstance& editor, const std::vector<std::string>& host_texts,
               const std::string& when);
// No text written by the host yet: every text the editor writes is its own.
std::vector<std::string> noHostTexts(const EditorInstance& editor);

// A window of any size from 0 x 0 to 4096 x 4096, now and then a hostile one.
void setWindow(EditorInstance& editor, Random& random);

// What a step may do: the user's mouse and window alone, or the host's pin writes and
// the audio side's messages as well.
enum class Steps { UserOnly, All };

// One step of a user (or a host) at the editor; `host_texts` keeps what the host wrote.
// With `wild_host` the host writes any value a pin's type holds.
void gestureStep(EditorPair& pair, Random& random, bool wild_host, std::vector<std::string>& host_texts,
                 Steps steps = Steps::All);

// Every pin's value, and whether two values of one pin are the same (floats bit for bit).
std::vector<PinValue> pinValues(const EditorInstance& editor);
bool samePinValue(const PinInfo& pin, const PinValue& first, const PinValue& second);
// Fails the check for every pin whose value is no longer the one in `before`.
void expectPinsUnchanged(CheckContext& context, const EditorInstance& editor, const std::vector<PinValue>& before,
                         const std::string& when);

}  // namespace modhost::validate
