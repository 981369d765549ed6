#include "editor_session.h"

#include <cmath>
#include <cstdio>

#include "pin_options.h"

namespace modhost::cli {
namespace {

void restorePins(EditorInstance& editor, const std::vector<std::string>& settings)
{
    for (const std::string& text : settings) {
        const size_t eq = text.find('=');
        const int pin = eq == std::string::npos ? -1 : editor.findPin(text.substr(0, eq));
        if (pin < 0) throw CommandError("bad or unknown pin setting \"" + text + "\"");
        const PinInfo& info = editor.pins()[static_cast<size_t>(pin)];
        if (info.data_type == PinAudio) throw CommandError("pin \"" + info.name + "\" is audio; use --gate for the render");
        std::string error;
        auto value = parsePinValue(info, text.substr(eq + 1), &error);
        if (!value) throw CommandError(error);
        editor.restorePinValue(pin, *value);
    }
}

std::string shownValue(const PinInfo& pin, const PinValue& value)
{
    char number[48];
    switch (pin.data_type) {
    case PinText: return value.text;
    case PinFloat: std::snprintf(number, sizeof number, "%.9g", static_cast<double>(value.real)); return number;
    default: return std::to_string(value.integer);
    }
}

}  // namespace

EditorSession openEditorSession(const EditorSessionOptions& options)
{
    EditorSession session;
    session.audio_session = openAudioSession(options.library, options.rate, options.block);
    session.audio = dynamic_cast<ModuleInstance*>(session.audio_session.host.get());
    if (!session.audio) throw CommandError(options.library + " has no editor (it uses the legacy interface)");
    std::string error;
    session.editor = EditorInstance::create(*session.audio_session.library, *session.audio, &error);
    if (!session.editor) throw CommandError(error);

    int32_t width = 0, height = 0;
    parseSize(options.size, width, height);
    session.editor->setWindowSize(width, height);

    std::vector<std::string> settings;
    if (!options.patch.empty()) settings = readScriptLines(options.patch, "patch");
    settings.insert(settings.end(), options.pins.begin(), options.pins.end());
    restorePins(*session.editor, settings);

    session.audio->open();  // the audio module tells the editor its sample rate
    session.editor->initialise(options.restored || !options.patch.empty());
    return session;
}

std::string patchLines(const EditorInstance& editor)
{
    std::string text;
    for (const PinInfo& pin : editor.pins()) {
        if (pin.data_type == PinAudio) continue;
        text += pin.name + "=" + shownValue(pin, editor.pinValue(pin.declared)) + "\n";
    }
    return text;
}

std::vector<float> renderPins(const EditorSession& session, const std::string& gate, double seconds)
{
    AudioSession render = openAudioSession(session.audio_session.library->path(), session.audio->sampleRate(),
                                           session.audio->blockSize());
    for (const PinInfo& pin : render.host->pins()) {
        if (pin.slot >= 0 && pin.direction != PinOutput && pin.data_type != PinAudio)
            render.host->setPinValue(pin.declared, session.editor->pinValue(pin.declared));
    }
    applyPinOptions(*render.host, {"Gate=gate:" + gate}, {});
    const int out = chooseOutputPin(*render.host, "");
    render.host->open();
    render.host->run(std::llround(seconds * render.host->sampleRate()));
    return render.host->output(out);
}

}  // namespace modhost::cli
