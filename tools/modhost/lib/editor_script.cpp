#include "modhost/editor_script.h"

#include <climits>

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include "velmora_gestures.h"

namespace modhost {
namespace {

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

bool toInt(const std::string& text, int32_t& value)
{
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

bool parseFlags(const std::string& text, int32_t& flags)
{
    if (toInt(text, flags)) return true;
    flags = 0;
    size_t start = 0;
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

}  // namespace

bool runGesture(EditorInstance& editor, std::string_view line, std::string* error, bool hold)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = "gesture \"" + std::string(line) + "\": " + why;
        return false;
    };
    const std::vector<std::string> w = words(line);
    const std::string verb = w.empty() ? std::string() : w[0];
    if (hold && verb != "press" && verb != "click" && verb != "drag")
        return fail("a held gesture must press: press, click or drag node");
    if (w.empty()) return true;
    if (verb == "set") {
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
    if (verb == "drag") {
        int32_t node = 0, dx = 0, dy = 0, flags = MouseLeftButton;
        if (w.size() < 6 || w[1] != "node" || w[3] != "by" || !toInt(w[2], node) || !toInt(w[4], dx) ||
            !toInt(w[5], dy) || (w.size() > 6 && !parseFlags(w[6], flags)) || w.size() > 7)
            return fail("want drag node N by DX,DY [FLAGS]");
        int32_t x = 0, y = 0;
        std::string why;
        if (!velmora::nodePressPoint(editor, node, x, y, &why)) return fail(why);
        const int64_t to_x = int64_t{x} + dx, to_y = int64_t{y} + dy;
        if (to_x < INT32_MIN || to_x > INT32_MAX || to_y < INT32_MIN || to_y > INT32_MAX)
            return fail("the drag ends outside the 32-bit pixel range");
        editor.mouseDown(x, y, flags);
        editor.mouseMove(static_cast<int32_t>(to_x), static_cast<int32_t>(to_y), flags);
        if (!hold) editor.mouseUp(static_cast<int32_t>(to_x), static_cast<int32_t>(to_y), flags);
        return true;
    }
    if (verb != "press" && verb != "move" && verb != "release" && verb != "click")
        return fail("unknown gesture (press, move, release, click, drag node, set)");
    int32_t x = 0, y = 0, flags = 0;
    if (w.size() < 3 || w.size() > 4 || !toInt(w[1], x) || !toInt(w[2], y) || (w.size() == 4 && !parseFlags(w[3], flags)))
        return fail("want " + verb + " X,Y [FLAGS]");
    if (verb == "press") editor.mouseDown(x, y, flags);
    else if (verb == "move") editor.mouseMove(x, y, flags);
    else if (verb == "release") editor.mouseUp(x, y, flags);
    else {
        editor.mouseDown(x, y, flags);
        if (!hold) editor.mouseUp(x, y, flags);
    }
    return true;
}

}  // namespace modhost
