// Envelope-file bytes into the editor, loaded as a user loads them: the fuzzer's bytes
// are the file, the host answers the open dialog with it. Whatever the file holds, the
// editor must stay in its memory, no Float pin may hold NaN or an infinity, the node and
// parameter texts it publishes may name none, and the engine must play them as finite
// samples.
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "linked_velmora.h"
#include "modhost/dialog_answers.h"
#include "modhost/editor_instance.h"
#include "modhost/module_instance.h"
#include "modhost/sources.h"
#include "velmora/pins.h"

namespace {

bool namesNonFinite(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find("nan") != std::string::npos || text.find("inf") != std::string::npos;
}

void press(modhost::EditorInstance& editor, int pin)
{
    modhost::PinValue value = editor.pinValue(pin);
    value.integer = 1;
    editor.setPinValue(pin, value);
    value.integer = 0;
    editor.setPinValue(pin, value);
}

// One file for the whole run, named for the process (nothing in its name reads as a
// number the checks look for), removed when the run ends.
struct RunFile {
    std::string path = "/tmp/envelope-file-fuzz-" + std::to_string(getpid()) + ".tr8";
    ~RunFile() { std::remove(path.c_str()); }
};

const std::string& filePath()
{
    static const RunFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(filePath().c_str(), "wb");
    if (!file) __builtin_trap();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) __builtin_trap();
    if (std::fclose(file) != 0) __builtin_trap();

    std::string error;
    auto audio = modhost::ModuleInstance::create(fuzz::velmora(), &error);
    if (!audio) __builtin_trap();
    audio->setBlockSize(256);
    auto editor = modhost::EditorInstance::create(fuzz::velmora(), *audio, &error);
    if (!editor) __builtin_trap();
    modhost::DialogAnswers answers;
    modhost::DialogRedirect redirect(answers, fuzz::velmora());
    audio->open();
    editor->initialise(false);
    editor->setWindowSize(160, 100);

    answers.add({modhost::DialogAnswer::Kind::Open, filePath()});
    editor->clearRequests();
    press(*editor, velmora::kPinLoad);

    for (const modhost::EditorRequest& request : editor->requests()) {
        const bool published = request.index == velmora::kPinEnvParams || request.index == velmora::kPinNodes;
        if (request.opcode == EditorHostSetPinText && published && namesNonFinite(request.text)) __builtin_trap();
    }
    for (const modhost::PinInfo& pin : editor->pins()) {
        const modhost::PinValue& value = editor->pinValue(pin.declared);
        if (pin.data_type == PinFloat && !std::isfinite(value.real)) __builtin_trap();
        if ((pin.declared == velmora::kPinEnvParams || pin.declared == velmora::kPinNodes) && namesNonFinite(value.text))
            __builtin_trap();
    }
    // The engine plays what the editor made of the file: a gate that rises and falls.
    audio->setSource(velmora::kPinGate, modhost::makeEdges(0.0f, {{16, 1.0f}, {1024, 0.0f}}));
    audio->run(2048);
    for (float sample : audio->output(velmora::kPinEnvelopeOut))
        if (!std::isfinite(sample)) __builtin_trap();
    editor->paintPicture();
    editor.reset();
    return 0;
}
