// Gesture sequences into the envelope editor: presses, moves and releases anywhere with
// any flags, windows of any size, pin writes from the host of any value, messages from
// the audio side of any content. The editor must never leave its memory, and no Float
// pin may hold NaN or an infinity once the editor has taken it.
#include <cmath>

#include "fuzz_input.h"
#include "linked_velmora.h"
#include "modhost/editor_instance.h"
#include "modhost/module_instance.h"

namespace {

void requireFinitePins(const modhost::EditorInstance& editor)
{
    for (const modhost::PinInfo& pin : editor.pins())
        if (pin.data_type == PinFloat && !std::isfinite(editor.pinValue(pin.declared).real)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    std::string error;
    auto audio = modhost::ModuleInstance::create(fuzz::velmora(), &error);
    if (!audio) __builtin_trap();
    audio->setBlockSize(64);
    auto editor = modhost::EditorInstance::create(fuzz::velmora(), *audio, &error);
    if (!editor) __builtin_trap();
    editor->setWindowSize(in.below(4097), in.below(4097));
    const bool restored = in.byte() & 1;
    if (restored) {
        // A restored patch of anything.
        for (int k = in.below(8); k > 0; --k) {
            const int pin = in.below(static_cast<int32_t>(editor->pins().size()));
            modhost::PinValue value;
            value.integer = in.i32();
            value.real = in.real();
            value.text = in.text(2048);
            editor->restorePinValue(pin, value);
        }
    }
    audio->open();
    editor->initialise(restored);
    requireFinitePins(*editor);
    for (int op = 0; op < 2000 && !in.empty(); ++op) {
        const int32_t x = in.byte() < 16 ? in.i32() : in.below(4200) - 50;
        const int32_t y = in.byte() < 16 ? in.i32() : in.below(4200) - 50;
        const int32_t flags = in.byte() < 16 ? in.i32() : in.below(16);
        switch (in.byte() % 8) {
        case 0: editor->mouseDown(x, y, flags); break;
        case 1:
        case 2: editor->mouseMove(x, y, flags); break;
        case 3: editor->mouseUp(x, y, flags); break;
        case 4: editor->setWindowSize(in.byte() < 16 ? in.i32() : in.below(4097), in.byte() < 16 ? in.i32() : in.below(4097)); break;
        case 5: {
            const int pin = in.below(static_cast<int32_t>(editor->pins().size()));
            modhost::PinValue value = editor->pinValue(pin);
            value.integer = in.i32();
            value.real = in.real();
            if (in.byte() & 1) value.text = in.text(2048);
            editor->setPinValue(pin, value);
            break;
        }
        case 6: {
            const float rate = in.real();
            editor->sendMessage(in.byte() & 1 ? MessageOpen : in.i32(), in.below(5), in.byte() & 1 ? &rate : nullptr);
            break;
        }
        default: audio->run(1 + in.below(256)); audio->clearOutputs();
        }
        requireFinitePins(*editor);
    }
    editor.reset();
    return 0;
}
