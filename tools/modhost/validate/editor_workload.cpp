// The editor's shared workload: an editor beside its audio module, the steps of a user
// or a host at it, and the look at its pins.
#include "validate/editor_workload.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "validate/workload.h"

namespace modhost::validate {
namespace {

int32_t wildCoordinate(Random& random, int32_t side)
{
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -100000, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
    if (random.chance(8)) return random.pick(extremes);
    // Lands around the far edge: for a side of 200, draws of 0 to 19 give 190 to 209. The sum is
    // made in 64 bits and clamped because setWindow also asks for sides of INT32_MIN and
    // INT32_MAX.
    if (random.chance(6))
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{side} + random.below(20) - 10, INT32_MIN, INT32_MAX));
    // A side of zero or less has no inside to draw from, so a small fixed range stands in for it.
    return side > 0 ? random.below(side) : random.below(64);
}

int32_t wildFlags(Random& random)
{
    if (random.chance(10)) return static_cast<int32_t>(random.next());
    return random.below(16) | (random.chance(3) ? MouseLeftButton : 0);
}

}  // namespace

EditorPair newEditor(CheckContext& context, float rate, int32_t block)
{
    // Asked before context.library(), so that a skip does not need the library loaded. This and
    // both aborts below throw, so a pair that is returned holds both objects.
    if (!context.subject().has_editor) context.skip("the library has no editor");
    EditorPair pair;
    std::string error;
    pair.audio = ModuleInstance::create(context.library(), &error);
    if (!pair.audio) context.abort("no audio object: " + error);
    pair.audio->setSampleRate(rate);
    pair.audio->setBlockSize(block);
    pair.editor = EditorInstance::create(context.library(), *pair.audio, &error);
    if (!pair.editor) context.abort("no editor: " + error);
    return pair;
}

bool holdsNonFiniteNumber(const std::string& text)
{
    std::string lower(text);
    // The cast to unsigned char keeps tolower defined for bytes above 0x7F.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A plain substring search, so a longer word such as "info" counts too.
    return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

void checkPins(CheckContext& context, EditorInstance& editor, const std::vector<std::string>& host_texts,
               const std::string& when)
{
    // The requests are read as well as the pins: a bad value the editor sent and then overwrote no
    // longer shows in the pins.
    for (const EditorRequest& request : editor.requests()) {
        // The index comes from the library, so it is bounded before it selects a pin or a host
        // text.
        if (request.index < 0 || static_cast<size_t>(request.index) >= editor.pins().size()) continue;
        const PinInfo& pin = editor.pins()[static_cast<size_t>(request.index)];
        if (request.opcode == EditorHostSetPinValue && pin.data_type == PinFloat && !std::isfinite(request.opt))
            context.fail(when + ": the editor set \"" + pin.name + "\" to " + floatText(request.opt));
        // Only an exact echo is excused: if the host last wrote "nan" to this pin, "nan" coming
        // back passes and "nan 1" fails.
        if (request.opcode == EditorHostSetPinText && request.text != host_texts[static_cast<size_t>(request.index)] &&
            holdsNonFiniteNumber(request.text))
            context.fail(when + ": the editor set \"" + pin.name + "\" to " + valueText(pin, PinValue{0, 0.0f, request.text, {}}));
    }
    // Emptied so that the next look reports only what came after this one.
    editor.clearRequests();
    for (const PinInfo& pin : editor.pins()) {
        if (pin.data_type == PinFloat && !std::isfinite(editor.pinValue(pin.declared).real))
            context.fail(when + ": pin \"" + pin.name + "\" holds " + floatText(editor.pinValue(pin.declared).real) +
                         " after the editor took it");
    }
}

void setWindow(EditorInstance& editor, Random& random)
{
    const int32_t sides[] = {0, 1, 2, 4096, 100, 200, 37};
    if (random.chance(12)) {
        // Only the width is hostile here; the height still comes from the ordinary sides.
        const int32_t hostile[] = {-1, -4096, INT32_MIN, INT32_MAX};
        editor.setWindowSize(random.pick(hostile), random.pick(sides));
    } else if (random.chance(3)) {
        editor.setWindowSize(random.pick(sides), random.pick(sides));
    } else {
        editor.setWindowSize(random.below(4097), random.below(4097));
    }
}

void gestureStep(EditorPair& pair, Random& random, bool wild_host, std::vector<std::string>& host_texts,
                 Steps steps)
{
    EditorInstance& editor = *pair.editor;
    const WindowInfo window = editor.window();
    // Cases 0 to 5 are the user's and the rest belong to the host and the audio side, so a bound
    // of 6 leaves just the user's. A new case must go on the right side of that bound.
    switch (random.below(steps == Steps::All ? 9 : 6)) {
    case 0: editor.mouseDown(wildCoordinate(random, window.width), wildCoordinate(random, window.height), wildFlags(random)); break;
    case 1: editor.mouseMove(wildCoordinate(random, window.width), wildCoordinate(random, window.height), wildFlags(random)); break;
    case 2: editor.mouseUp(wildCoordinate(random, window.width), wildCoordinate(random, window.height), wildFlags(random)); break;
    case 3:
    case 4: {
        // A drag, with the button held, maybe with shift or ctrl, short or long strides.
        const int32_t flags = MouseLeftButton | (random.chance(3) ? MouseShift : 0) | (random.chance(3) ? MouseCtrl : 0) |
                              (random.chance(4) ? MouseRightButton : 0);
        int32_t x = wildCoordinate(random, window.width), y = wildCoordinate(random, window.height);
        editor.mouseDown(x, y, flags);
        // May be no moves at all, which leaves a press and release at one point.
        for (int k = random.below(12); k > 0; --k) {
            const int32_t stride = random.chance(5) ? 100000 : 40;
            // The step is even in both directions: a stride of 40 gives -40 to 40. The sum needs
            // 64 bits because the drag may start at INT32_MAX.
            x = static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + random.below(2 * stride + 1) - stride, INT32_MIN, INT32_MAX));
            y = static_cast<int32_t>(std::clamp<int64_t>(int64_t{y} + random.below(2 * stride + 1) - stride, INT32_MIN, INT32_MAX));
            editor.mouseMove(x, y, flags);
        }
        // Now and then the release reports no buttons or keys, although the whole drag held them.
        editor.mouseUp(x, y, random.chance(4) ? 0 : flags);
        break;
    }
    case 5: setWindow(editor, random); break;
    case 6:
    case 7: {
        // The host writes a pin, as its panel or a patch load would.
        std::vector<int> pins;
        for (const PinInfo& pin : editor.pins())
            if (pin.data_type != PinAudio) pins.push_back(pin.declared);
        if (pins.empty()) break;
        const int pin = random.pick(pins);
        // A pin's declared number also serves as its position in pins() and in host_texts.
        const PinInfo& info = editor.pins()[static_cast<size_t>(pin)];
        const PinValue value = wild_host ? wildValue(info, random, false) : listValue(info, random);
        // Lets checkPins excuse the editor for sending this text back. Just the latest text of
        // each pin is kept.
        if (info.data_type == PinText) host_texts[static_cast<size_t>(pin)] = value.text;
        editor.setPinValue(pin, value);
        break;
    }
    default: {
        // A message from the audio side, of any content.
        float rate = random.chance(2) ? static_cast<float>(8000 + random.below(760000)) : wildFloat(random, false);
        std::vector<unsigned char> bytes(static_cast<size_t>(random.below(64)));
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random.next());
        switch (random.below(4)) {
        case 0: editor.sendMessage(MessageOpen, sizeof rate, &rate); break;
        // Sizes 0 to 3 are too short for a float, and the pointer may be null even when the size
        // is not zero.
        case 1: editor.sendMessage(MessageOpen, random.below(4), random.chance(2) ? nullptr : &rate); break;
        case 2: editor.sendMessage(static_cast<int32_t>(random.next()), static_cast<int32_t>(bytes.size()), bytes.data()); break;
        // Here the size runs from 0 to 63, so it may also be longer than the float of a proper
        // open message.
        default: editor.sendMessage(MessageOpen, static_cast<int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
        }
    }
    }
}

// The filler holds neither "nan" nor "inf", so no text that checkPins objects to can equal it
// before the host has written one.
std::vector<std::string> noHostTexts(const EditorInstance& editor) { return std::vector<std::string>(editor.pins().size(), "\x01"); }

std::vector<PinValue> pinValues(const EditorInstance& editor)
{
    std::vector<PinValue> values;
    for (const PinInfo& pin : editor.pins()) values.push_back(editor.pinValue(pin.declared));
    return values;
}

bool samePinValue(const PinInfo& pin, const PinValue& first, const PinValue& second)
{
    switch (pin.data_type) {
    case PinText: return first.text == second.text;
    case PinFloat:
    // Compared by bytes because == would call a NaN different from itself and 0.0 the same as
    // -0.0.
    case PinAudio: return std::memcmp(&first.real, &second.real, sizeof(float)) == 0;
    default: return first.integer == second.integer;
    }
}

void expectPinsUnchanged(CheckContext& context, const EditorInstance& editor, const std::vector<PinValue>& before,
                         const std::string& when)
{
    // Both lists are indexed by declared number, so `before` must come from pinValues on an editor
    // with the same pins.
    const std::vector<PinValue> after = pinValues(editor);
    for (const PinInfo& pin : editor.pins()) {
        const size_t i = static_cast<size_t>(pin.declared);
        if (!samePinValue(pin, before[i], after[i]))
            context.fail(when + ": pin \"" + pin.name + "\" became " + valueText(pin, after[i]) + " from " +
                         valueText(pin, before[i]));
    }
}

}  // namespace modhost::validate
