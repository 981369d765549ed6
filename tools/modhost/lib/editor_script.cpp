/*
 * Runs one-line text gestures against an open editor. A line is split into words and its first
 * word picks the path: the host's own mouse verbs, "set" for a pin value, or a verb found in the
 * plug-in's knowledge. Arguments are parsed in full before an event or value of the host's own
 * verbs goes out, so a malformed line of that kind changes nothing in the editor.
 */
#include "modhost/editor_script.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

#include "modhost/plugin_knowledge.h"

namespace modhost {
namespace {

// Commas, tabs and spaces separate alike and runs of them collapse, so "click 10,20 left" gives
// click, 10, 20, left, and "1,,2" gives two words, not three.
std::vector<std::string> words(std::string_view line)
{
    std::string text(line);
    for (char& c : text)
        if (c == ',' || c == '\t') c = ' ';
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The result points into the knowledge's own verb list, so it is good only as long as that list
// is.
const ScriptVerb* pluginVerb(const PluginKnowledge* knowledge, const std::string& verb)
{
    if (!knowledge) return nullptr;
    for (const ScriptVerb& v : knowledge->verbs)
        if (v.verb == verb) return &v;
    return nullptr;
}

// The gestures that press, for the message that refuses a held one: "press, click or drag node".
std::string pressingGestures(const PluginKnowledge* knowledge)
{
    std::vector<std::string_view> names = {"press", "click"};
    if (knowledge)
        for (const ScriptVerb& v : knowledge->verbs) names.push_back(v.name);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // With three names the second gets ", " before it and the last " or ".
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

std::string knownGestures(const PluginKnowledge* knowledge)
{
    std::string text = "press, move, release, click, ";
    if (knowledge)
        for (const ScriptVerb& v : knowledge->verbs) text += std::string(v.name) + ", ";
    return text + "set";
}

}  // namespace

bool parseScriptNumber(const std::string& text, int32_t& value)
{
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, value);
    // The whole text must be the number: "12px" is refused because parsing stops before the end,
    // though value then already holds 12.
    return r.ec == std::errc() && r.ptr == end;
}

bool parseScriptFlags(const std::string& text, int32_t& flags)
{
    if (parseScriptNumber(text, flags)) return true;
    // A failed number may have left its leading digits here, as "3+left" leaves 3.
    flags = 0;
    size_t start = 0;
    // The bound includes the end of the text, so an empty last name is looked at too: "left+" is
    // refused, and so is an empty text. "left+shift" ends once start reaches 11, past its size of
    // 10.
    while (start <= text.size()) {
        const size_t plus = std::min(text.find('+', start), text.size());
        const std::string name = text.substr(start, plus - start);
        if (name == "left") flags |= MouseLeftButton;
        else if (name == "right") flags |= MouseRightButton;
        else if (name == "shift") flags |= MouseShift;
        else if (name == "ctrl") flags |= MouseCtrl;
        else return false;
        start = plus + 1;
    }
    return true;
}

bool runGesture(EditorInstance& editor, std::string_view line, std::string* error, bool hold)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = "gesture \"" + std::string(line) + "\": " + why;
        return false;
    };
    const std::vector<std::string> w = words(line);
    const std::string verb = w.empty() ? std::string() : w[0];
    const bool presses = verb == "press" || verb == "click";
    const bool core = presses || verb == "move" || verb == "release" || verb == "set";
    // The plug-in's own gestures are looked up only for a verb the host does not know.
    const PluginKnowledge* knowledge = core || w.empty() ? nullptr : knowledgeOf(editor.library());
    const ScriptVerb* own = pluginVerb(knowledge, verb);
    // This comes before the empty-line test, so a blank line passes as a plain gesture but fails
    // as a held one.
    if (hold && !presses && !own)
        return fail("a held gesture must press: " + pressingGestures(knowledgeOf(editor.library())));
    if (w.empty()) return true;
    if (verb == "set") {
        // The value is cut from the raw line, not from the words, so its commas and spaces
        // survive.
        const std::string setting(line.substr(line.find("set") + 3));
        const size_t begin = setting.find_first_not_of(' ');
        const size_t eq = setting.find('=');
        if (begin == std::string::npos || eq == std::string::npos) return fail("want set NAME=VALUE");
        const int pin = editor.findPin(setting.substr(begin, eq - begin));
        if (pin < 0) return fail("unknown pin");
        std::string why;
        auto value = parsePinValue(editor.pins()[static_cast<size_t>(pin)], setting.substr(eq + 1), &why);
        if (!value) return fail(why);
        editor.setPinValue(pin, *value);
        return true;
    }
    if (own) {
        std::string why;
        return own->run(editor, w, hold, &why) || fail(why);
    }
    if (!core) return fail("unknown gesture (" + knownGestures(knowledge) + ")");
    int32_t x = 0, y = 0, flags = 0;
    if (w.size() < 3 || w.size() > 4 || !parseScriptNumber(w[1], x) || !parseScriptNumber(w[2], y) ||
        (w.size() == 4 && !parseScriptFlags(w[3], flags)))
        return fail("want " + verb + " X,Y [FLAGS]");
    if (verb == "press") editor.mouseDown(x, y, flags);
    else if (verb == "move") editor.mouseMove(x, y, flags);
    else if (verb == "release") editor.mouseUp(x, y, flags);
    else {
        editor.mouseDown(x, y, flags);
        // A held click leaves the button down, just as press does.
        if (!hold) editor.mouseUp(x, y, flags);
    }
    return true;
}

}  // namespace modhost
