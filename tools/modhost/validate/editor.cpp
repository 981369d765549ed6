// The editor, when the library has one: made and freed in any order, initialised as a
// new patch and as a restored one, hostile messages from its audio side, any gesture
// in any window from 0 x 0 to 4096 x 4096, pin writes from both sides, and a host that
// answers its requests with anything. No pin may come to hold NaN or an infinity from
// the editor, and a restored editor must give back the patch it was saved from.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "modhost/plugin_knowledge.h"
#include "validate/checks.h"
#include "validate/editor_workload.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

void editorLifecycle(CheckContext& context)
{
    Random& random = context.random();
    const int64_t rounds = context.scaled(10, 200);
    std::vector<unsigned char> scratch(4096);
    for (int64_t n = 0; n < rounds; ++n) {
        EditorPair pair = newEditor(context, 8000.0f + static_cast<float>(random.below(760000)), 1 + random.below(1024));
        EditorInstance& editor = *pair.editor;
        std::vector<std::string> host_texts = noHostTexts(editor);
        const int what = random.below(5);
        if (what == 0) continue;  // freed before it was ever initialised
        const bool restored = random.chance(2);
        if (restored) {
            // A patch of anything: the editor must mend what it cannot use.
            for (const PinInfo& pin : editor.pins()) {
                if (pin.data_type == PinAudio || random.chance(3)) continue;
                const PinValue value = wildValue(pin, random, false);
                if (pin.data_type == PinText) host_texts[static_cast<size_t>(pin.declared)] = value.text;
                editor.restorePinValue(pin.declared, value);
            }
        }
        if (random.chance(2)) pair.audio->open();  // its rate message before or after initialise
        editor.initialise(restored);
        if (what == 1) editor.initialise(random.chance(2));  // twice
        pair.audio->open();
        checkPins(context, editor, host_texts, std::string("round ") + std::to_string(n + 1) + ", initialised " +
                                                     (restored ? "as restored" : "as new"));
        // Opcodes no host sends to an editor: the hooks, and numbers beyond them.
        for (int k = 0; k < 16; ++k) {
            const int32_t opcodes[] = {EditorHook8, EditorHook9, EditorQuery10, EditorHook11, EditorHook12, 13, 14, 99, -1};
            std::fill(scratch.begin(), scratch.end(), static_cast<unsigned char>(random.next()));
            editor.dispatch(random.pick(opcodes), static_cast<int32_t>(random.next()), static_cast<int32_t>(random.next()),
                            random.chance(2) ? nullptr : scratch.data(), wildFloat(random, false));
        }
        for (int k = random.below(20); k > 0; --k) gestureStep(pair, random, false, host_texts);
        checkPins(context, editor, host_texts, "round " + std::to_string(n + 1) + ", after a few gestures");
    }
    context.note(std::to_string(rounds) + " editors");
}

void editorGestures(CheckContext& context)
{
    Random& random = context.random();
    const int64_t sessions = context.scaled(2, 16);
    const int64_t steps = context.scaled(150, 3000);
    for (int64_t s = 0; s < sessions; ++s) {
        EditorPair pair = newEditor(context);
        EditorInstance& editor = *pair.editor;
        std::vector<std::string> host_texts = noHostTexts(editor);
        setWindow(editor, random);
        pair.audio->open();
        editor.initialise(random.chance(3));
        const bool wild_host = s % 2 == 1;
        for (int64_t k = 0; k < steps; ++k) {
            gestureStep(pair, random, wild_host, host_texts);
            if (random.chance(16)) pair.audio->run(1 + random.below(512));  // the engine takes the edits as it runs
            checkPins(context, editor, host_texts, "session " + std::to_string(s + 1) + ", step " + std::to_string(k + 1));
        }
        // The host puts texts the plug-in reads as finite numbers on its pins (for a
        // plug-in it knows): the module must then play what the editor made of them as
        // finite samples.
        if (const PluginKnowledge* knowledge = knowledgeOf(context.library()))
            for (const FinitePinText& finite : knowledge->finite_texts) {
                const int pin = editor.findPin(finite.pin);
                if (pin < 0 || editor.pins()[static_cast<size_t>(pin)].data_type != PinText) continue;
                PinValue value = editor.pinValue(pin);
                value.text = finite.make(random);
                editor.setPinValue(pin, value);
            }
        pair.audio->clearOutputs();
        const std::vector<int> inputs = audioInputs(*pair.audio);
        if (!inputs.empty()) {
            SourcePlan gate = randomEdges(random, 44100, {0.0f, 1.0f}, 4);
            pair.audio->setSource(inputs[0], makeSource(gate));
        }
        pair.audio->run(44100);
        if (auto bad = firstNonFinite(*pair.audio))
            context.fail("session " + std::to_string(s + 1) + ": after the gestures and the finite texts, output \"" +
                         pair.audio->pins()[static_cast<size_t>(bad->first)].name + "\" not finite at frame " +
                         std::to_string(bad->second));
    }
    context.note(std::to_string(sessions) + " sessions of " + std::to_string(steps) + " steps, half with a host writing any value");
}

void editorRestore(CheckContext& context)
{
    Random& random = context.random();
    const int64_t rounds = context.scaled(3, 30);
    for (int64_t n = 0; n < rounds; ++n) {
        EditorPair saved = newEditor(context);
        std::vector<std::string> host_texts = noHostTexts(*saved.editor);
        setWindow(*saved.editor, random);
        saved.audio->open();
        saved.editor->initialise(false);
        // The user's gestures alone: a host that writes the editor's own pins behind its
        // back (a part of a node text, a parameter text of its own) leaves a patch the
        // editor does not hold, and the restored editor rightly rebuilds it from its nodes.
        for (int64_t k = context.scaled(20, 300); k > 0; --k) gestureStep(saved, random, false, host_texts, Steps::UserOnly);

        // The patch as the host keeps it, and an editor restored from it.
        EditorPair restored = newEditor(context);
        for (const PinInfo& pin : saved.editor->pins())
            if (pin.data_type != PinAudio) restored.editor->restorePinValue(pin.declared, saved.editor->pinValue(pin.declared));
        restored.editor->setWindowSize(saved.editor->window().width, saved.editor->window().height);
        restored.audio->open();
        restored.editor->initialise(true);
        for (const PinInfo& pin : saved.editor->pins()) {
            if (pin.data_type == PinAudio) continue;
            const PinValue& before = saved.editor->pinValue(pin.declared);
            const PinValue& after = restored.editor->pinValue(pin.declared);
            if (!samePinValue(pin, before, after))
                context.fail("round " + std::to_string(n + 1) + ": restored, pin \"" + pin.name + "\" became " +
                             valueText(pin, after) + " where the saved patch held " + valueText(pin, before));
        }
        // The restored audio module plays a gate as an audio module opened with the saved
        // patch does. Not as the edited one: a module may keep what earlier values of its
        // pins left behind (the envelope keeps the hold count of a stage its text gives a
        // rate), which no patch holds.
        std::string error;
        std::unique_ptr<ModuleInstance> opened = ModuleInstance::create(context.library(), &error);
        if (!opened) context.abort("no audio object: " + error);
        opened->setSampleRate(saved.audio->sampleRate());
        opened->setBlockSize(saved.audio->blockSize());
        for (const PinInfo& pin : saved.audio->pins())
            if (pin.data_type != PinAudio) opened->setPinValue(pin.declared, saved.audio->pinValue(pin.declared));
        opened->open();
        const std::vector<int> inputs = audioInputs(*opened);
        if (!inputs.empty()) {
            const SourcePlan gate = randomEdges(random, 22050, {0.0f, 1.0f, 0.5f}, 6);
            opened->setSource(inputs[0], makeSource(gate));
            restored.audio->setSource(inputs[0], makeSource(gate));
        }
        opened->run(22050);
        restored.audio->run(22050);
        if (auto mismatch = compareOutputs(*opened, *restored.audio))
            context.fail("round " + std::to_string(n + 1) + ": " + describe(*opened, *mismatch) +
                         " (the saved patch opened against the restored editor's module)");
    }
    context.note(std::to_string(rounds) + " editors saved and restored");
}

void editorHostileHost(CheckContext& context)
{
    Random& random = context.random();
    const int64_t sessions = context.scaled(3, 24);
    for (int64_t s = 0; s < sessions; ++s) {
        EditorPair pair = newEditor(context);
        EditorInstance& editor = *pair.editor;
        std::vector<std::string> host_texts = noHostTexts(editor);
        // What the host answers, kept alive until its next answer.
        auto answer_text = std::make_shared<std::string>();
        Random* r = &random;
        editor.setRequestFilter([answer_text, r](int32_t opcode, int32_t, int32_t value, void* pointer,
                                                 float) -> std::optional<se_answer> {
            if (r->chance(3)) return std::nullopt;  // now and then the host's own service
            switch (opcode) {
            case EditorHostPinText:
                if (r->chance(3)) return 0;  // no text at all
                *answer_text = wildText(*r, 1 << 20, false);
                return reinterpret_cast<se_answer>(answer_text->c_str());
            case EditorHostPinValue:
                if (pointer && r->chance(2)) {
                    const uint32_t word = r->chance(2) ? r->next() : bitsOf(wildFloat(*r, false));
                    std::memcpy(pointer, &word, sizeof word);
                }
                return r->below(2);
            case EditorHostResolveFileName:
                // The whole buffer written and no terminator in it.
                if (pointer && value > 0 && value <= 32768) {
                    auto* units = static_cast<char16_t*>(pointer);
                    for (int32_t i = 0; i < value; ++i) units[i] = static_cast<char16_t>(1 + r->below(0xFFFE));
                }
                return r->below(2);
            case EditorHostIsMouseCaptured: return r->below(2);
            default: return std::nullopt;
            }
        });
        setWindow(editor, random);
        pair.audio->open();
        editor.initialise(random.chance(2));
        for (int64_t k = context.scaled(100, 2000); k > 0; --k) {
            gestureStep(pair, random, true, host_texts);
            // The host's answers are its own; what the editor writes must still be finite.
            for (const EditorRequest& request : editor.requests()) {
                if (request.index < 0 || static_cast<size_t>(request.index) >= editor.pins().size()) continue;
                const PinInfo& pin = editor.pins()[static_cast<size_t>(request.index)];
                if (request.opcode == EditorHostSetPinValue && pin.data_type == PinFloat && !std::isfinite(request.opt))
                    context.fail("session " + std::to_string(s + 1) + ": with a host answering anything, the editor set \"" +
                                 pin.name + "\" to " + floatText(request.opt));
            }
            editor.clearRequests();
        }
        editor.setRequestFilter({});
    }
    context.note(std::to_string(sessions) + " sessions with a host answering anything");
}

}  // namespace

std::vector<Check> editorChecks()
{
    return {
        {"editor-lifecycle", "editors made, initialised new or restored from any patch, messaged and freed in any order",
         editorLifecycle},
        {"editor-gestures", "any gesture in any window from 0 x 0 to 4096 x 4096, pin writes from both sides", editorGestures},
        {"editor-restore", "an editor restored from the pins it left gives back its patch and its sound", editorRestore},
        {"editor-hostile-host", "a host that answers the editor's requests with anything", editorHostileHost},
    };
}

}  // namespace modhost::validate
