// The module's description of itself: properties and pin table well formed, stable from
// one question to the next, texts that outlive the object that gave them, and nothing
// written for a pin that does not exist.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "validate/checks.h"
#include "validate/raw_object.h"
#include "validate/workload.h"

namespace modhost::validate {
namespace {

// The longest text a description may hold; a text not ended by then is no text.
constexpr size_t kLongestText = 1 << 16;

// Copies the text into out only when its terminator turns up within kLongestText bytes, so a
// string with no end cannot drive the read on without limit. A null pointer, or 65536 bytes
// without a zero, gives false and leaves out as it was; 65535 characters is the longest text
// accepted.
bool readableText(const char* text, std::string& out)
{
    if (!text) return false;
    const size_t length = strnlen(text, kLongestText);
    if (length == kLongestText) return false;
    out.assign(text, length);
    return true;
}

bool controlFree(const std::string& text, bool line_breaks)
{
    return std::none_of(text.begin(), text.end(), [&](char c) {
        // Compared as unsigned char, because where char is signed the bytes of a non-ASCII letter
        // are negative and would pass for control characters below 0x20.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && !(line_breaks && (c == '\n' || c == '\r' || c == '\t'));
    });
}

// The bytes pinTable counts for a pin's variable when it looks for overlaps. Text and audio pins,
// and unknown types too, fall to the default and count as one pointer.
size_t variableBytes(int32_t data_type)
{
    switch (data_type) {
    case PinEnum: return 2;
    case PinBool: return 1;
    case PinFloat:
    case PinInt: return 4;
    default: return sizeof(void*);
    }
}

// The range of a range list, "max,min,..." in either order.
bool rangeOf(const std::string& list, double& least, double& most)
{
    // Starting from an inverted range lets the first number set both ends: "10,-10" goes to 10..10
    // and then to -10..10. An item strtod cannot read counts as 0, which is why checkPin asks
    // hasRangeList first.
    least = HUGE_VAL;
    most = -HUGE_VAL;
    size_t start = 0;
    while (start <= list.size()) {
        // With no comma left find gives npos; the min turns that into the end of the list, and the
        // next start then lies past size(), which ends the loop.
        const size_t comma = std::min(list.find(',', start), list.size());
        const double value = std::strtod(list.substr(start, comma - start).c_str(), nullptr);
        least = std::min(least, value);
        most = std::max(most, value);
        start = comma + 1;
    }
    return least <= most;
}

// Reports each fault and goes on, so one pin can give several failures. The count is the number of
// pins the module declares.
void checkPin(CheckContext& context, const PinInfo& pin, size_t count)
{
    const std::string label = "pin " + std::to_string(pin.declared) + " \"" + pin.name + "\"";
    if (pin.name.empty() || pin.name.find_first_not_of(' ') == std::string::npos)
        context.fail("pin " + std::to_string(pin.declared) + " has no name");
    if (!controlFree(pin.name, false)) context.fail(label + ": its name holds control characters");
    const int32_t types[] = {PinEnum, PinText, PinBool, PinAudio, PinFloat, PinInt};
    if (std::find(std::begin(types), std::end(types), pin.data_type) == std::end(types))
        context.fail(label + ": unknown data type " + std::to_string(pin.data_type));
    if (pin.direction != PinInput && pin.direction != PinOutput && pin.direction != PinSetup)
        context.fail(label + ": unknown direction " + std::to_string(pin.direction));
    const int32_t known_flags = PinFlagRepeatLast | PinFlagHost10 | PinFlagHost100 | PinFlagEditorPin | PinFlagAlsoAudio |
                                PinFlagHost10000;
    // The mask leaves just the bits outside the known set, and the message shows those instead of
    // the pin's whole flag word.
    if (pin.flags & ~known_flags) context.fail(label + ": unknown flag bits " + std::to_string(pin.flags & ~known_flags));
    // Declared numbers count from 0: of 4 pins, only number 3 may carry the repeat flag.
    if ((pin.flags & PinFlagRepeatLast) && static_cast<size_t>(pin.declared) + 1 != count)
        context.fail(label + ": repeats as the last pin but is not the last");
    if (pin.data_type == PinAudio && pin.slot < 0) context.fail(label + ": an audio pin the audio object holds no slot for");

    if (pin.has_default) {
        std::string why;
        // An empty result means the default does not parse, with the reason left in why; the list
        // and range tests hang on the else branches because they read the value.
        const auto value = parsePinValue(pin, pin.default_value, &why);
        if (!value) {
            context.fail(label + ": its default \"" + pin.default_value + "\" is no " + dataTypeName(pin.data_type) +
                         " value (" + why + ")");
        } else if (pin.data_type == PinEnum && !pin.list.empty()) {
            const std::vector<int32_t> items = enumValues(pin.list);
            if (std::find(items.begin(), items.end(), value->integer) == items.end())
                context.fail(label + ": its default " + std::to_string(value->integer) + " is no item of its list \"" +
                             pin.list + "\"");
        } else if (pin.data_type == PinAudio && hasRangeList(pin)) {
            double least = 0.0, most = 0.0;
            // Written as a negated test for inside, because a NaN fails both comparisons and so
            // counts as outside the range.
            if (rangeOf(pin.list, least, most) && !(value->real >= least && value->real <= most))
                context.fail(label + ": its default " + pin.default_value + " lies outside its range \"" + pin.list + "\"");
        }
    }
    if (pin.data_type == PinEnum && !pin.list.empty()) {
        // Every item a label, every "label=value" a 16-bit value, no label twice.
        std::set<std::string> labels;
        size_t start = 0;
        // Runs while start is at most size(), not just below it, so that a trailing comma still
        // yields its empty last item: in "A,B," start reaches 4, the size of the list, and the
        // item there is empty.
        while (start <= pin.list.size()) {
            const size_t comma = std::min(pin.list.find(',', start), pin.list.size());
            const std::string item = pin.list.substr(start, comma - start);
            // Without a '=' find gives npos and the whole item is the label. "Low=1" and "Low=2"
            // share the label "Low" and so count as a repeat.
            const std::string item_label = item.substr(0, item.find('='));
            if (item_label.empty()) context.fail(label + ": its list \"" + pin.list + "\" has an empty item");
            if (!labels.insert(item_label).second)
                context.fail(label + ": its list \"" + pin.list + "\" names \"" + item_label + "\" twice");
            if (item.find('=') != std::string::npos) {
                char* end = nullptr;
                const std::string number = item.substr(item.find('=') + 1);
                const long v = std::strtol(number.c_str(), &end, 10);
                // The empty number needs its own test, since strtol then stops on the terminator
                // and *end looks like a complete read. In "3x" *end is 'x', and a number too large
                // for long comes back as LONG_MAX or LONG_MIN, outside the 16-bit range.
                if (number.empty() || *end != '\0' || v < INT16_MIN || v > INT16_MAX)
                    context.fail(label + ": item \"" + item + "\" of its list has no 16-bit value");
            }
            start = comma + 1;
        }
    }
    if (pin.data_type == PinAudio && !pin.list.empty() && !hasRangeList(pin))
        context.fail(label + ": an audio pin whose list \"" + pin.list + "\" is no range of numbers");
}

// Pin properties asked directly: the same answers again, and nothing for a pin that does
// not exist (an untouched record, whatever the number).
template <class Dispatch>
void checkAnswers(CheckContext& context, Dispatch dispatch, int32_t opcode, const std::vector<PinInfo>& pins)
{
    for (const PinInfo& pin : pins) {
        PinProperties again{};
        if (!dispatch(opcode, pin.declared, 0, &again)) {
            context.fail("pin " + std::to_string(pin.declared) + " is not there when asked a second time");
            continue;
        }
        // The variable's address is compared too, so the pins must have been read from the same
        // object that dispatch asks; pinTable therefore passes object->pins(). A null text equals
        // an empty one, as RawObject::create stores it.
        const bool same = again.variable == pin.variable && again.data_type == pin.data_type &&
                          again.direction == pin.direction && again.flags == pin.flags &&
                          std::string(again.name ? again.name : "") == pin.name &&
                          std::string(again.list ? again.list : "") == pin.list;
        if (!same) context.fail("pin " + std::to_string(pin.declared) + " is described otherwise the second time");
    }
    const auto count = static_cast<int32_t>(pins.size());
    // With 3 pins this asks for 3, 4 and 103, then for negative numbers and both ends of int32_t,
    // which a module testing only the upper bound would let through.
    for (int32_t index : {count, count + 1, count + 100, -1, -2, INT32_MIN, INT32_MAX}) {
        unsigned char record[sizeof(PinProperties)];
        // A non-zero pattern, so that a module which merely clears the record is noticed as well
        // as one that fills it in.
        std::memset(record, 0xA5, sizeof record);
        const se_answer answer = dispatch(opcode, index, 0, record);
        const bool untouched = std::all_of(std::begin(record), std::end(record), [](unsigned char b) { return b == 0xA5; });
        if (answer != 0 || !untouched)
            context.fail("pin properties for pin " + std::to_string(index) + ", which does not exist, " +
                         (answer != 0 ? "answered " + std::to_string(answer) : std::string("wrote into the record")));
    }
    dispatch(opcode, 0, 0, nullptr);  // a host that passes no record
}

// Judges the pins already held by the subject first, then questions a fresh RawObject and frees it
// near the end. The steps rely on abort not returning: they use the object without testing it
// again.
void pinTable(CheckContext& context)
{
    const Subject& subject = context.subject();
    if (subject.pins.empty()) context.abort("the module declares no pins");
    std::set<std::string> names;
    for (const PinInfo& pin : subject.pins) {
        checkPin(context, pin, subject.pins.size());
        if (!names.insert(pin.name).second) context.fail("two pins are named \"" + pin.name + "\"");
    }
    const bool any_output = std::any_of(subject.pins.begin(), subject.pins.end(), [](const PinInfo& p) {
        return p.data_type == PinAudio && p.direction == PinOutput && p.slot >= 0;
    });
    if (!any_output) context.fail("the module has no audio output");

    // Variables: one per pin, none overlapping another.
    std::vector<std::pair<uintptr_t, const PinInfo*>> variables;
    for (const PinInfo& pin : subject.pins)
        if (pin.variable) variables.emplace_back(reinterpret_cast<uintptr_t>(pin.variable), &pin);
    // Once sorted by address, comparing neighbours is enough: a variable that reaches into one
    // further on also reaches into the one right after it.
    std::sort(variables.begin(), variables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < variables.size(); ++i) {
        const auto& [address, pin] = variables[i - 1];
        // A float variable at address 100 ends at 104, so a neighbour at 104 passes, while one at
        // 102 or at 100 itself is reported.
        if (address + variableBytes(pin->data_type) > variables[i].first)
            context.fail("pins \"" + pin->name + "\" and \"" + variables[i].second->name + "\" share their variable's bytes");
    }

    const PluginLibrary& library = context.library();
    std::string error;
    auto object = RawObject::create(library, &error);
    if (!object) context.abort(error);
    // Holds object by reference, so it must not be called after object.reset() below.
    auto ask = [&](int32_t opcode, int32_t index, int32_t value, void* pointer) {
        return object->dispatch(opcode, index, value, pointer);
    };
    const bool legacy = library.kind() == PluginKind::Legacy;
    const int32_t pin_opcode = legacy ? int32_t{LegacyPinProperties} : int32_t{AudioPinProperties};
    checkAnswers(context, ask, pin_opcode, object->pins());
    if (legacy) {
        LegacyModuleProperties properties{};
        std::string name;
        // The order matters: the name is read only after the module has answered, and tested for
        // being empty only once it has been copied.
        if (!ask(LegacyGetModuleProperties, 0, 0, &properties) || !readableText(properties.name, name) || name.empty())
            context.fail("the module gives no name (dispatcher opcode 9)");
        ask(LegacyGetModuleProperties, 0, 0, nullptr);
    } else {
        ModuleProperties properties;
        for (int32_t index : {0, 1, -1}) {
            // Cleared before each question, so that a value found afterwards was written by this
            // call and not left over from the index before.
            std::memset(&properties, 0, sizeof properties);
            const int32_t answer = library.getModuleProperties()(index, &properties);
            if (properties.interface_version == 0)
                context.fail("getModuleProperties(" + std::to_string(index) + ") wrote no interface version");
            if (index != 0 && answer == 0 && (properties.name || properties.identifier || properties.about))
                context.fail("getModuleProperties(" + std::to_string(index) + ") answered 0 yet wrote texts");
        }
        // The loop ended on index -1, so index 0 is asked again into a cleared record before its
        // texts are judged.
        std::memset(&properties, 0, sizeof properties);
        library.getModuleProperties()(0, &properties);
        std::string name, identifier, about;
        if (!readableText(properties.name, name) || name.empty() || !controlFree(name, false))
            context.fail("the module's name is missing or no text");
        if (!readableText(properties.identifier, identifier) || identifier.empty() || !controlFree(identifier, false))
            context.fail("the module's identifier is missing or no text");
        // A null about text is accepted; one that is given only has to end within kLongestText,
        // and may hold control characters.
        if (properties.about && !readableText(properties.about, about)) context.fail("the about text is not ended");
    }

    // The texts of a description are the library's: they still read the same once the
    // object that gave them is gone.
    std::vector<std::pair<const char*, std::string>> texts;
    for (const PinInfo& pin : subject.pins) {
        PinProperties properties{};
        if (!ask(pin_opcode, pin.declared, 0, &properties)) continue;
        // Keeps the module's own pointer beside a copy made while the object is alive; the copy is
        // what that pointer must still read as later.
        for (const char* text : {properties.name, properties.default_value, properties.list})
            if (text) texts.emplace_back(text, text);
    }
    // Runs RawObject's destructor, which sends the close opcode. The loop below then reads through
    // the old pointers on purpose.
    object.reset();
    for (const auto& [address, copy] : texts) {
        std::string now;
        if (!readableText(address, now) || now != copy) {
            context.fail("the pin text \"" + copy + "\" changed once the object that gave it was freed");
            break;
        }
    }
    context.note(std::to_string(subject.pins.size()) + " pins");
}

}  // namespace

std::vector<Check> pinTableChecks()
{
    return {{"pin-table", "properties and pins well formed, stable, and nothing for pins that do not exist", pinTable}};
}

}  // namespace modhost::validate
