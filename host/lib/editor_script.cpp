/*
 * Turns one line of text at a time into mouse calls and pin changes on an EditorInstance.
 * runGesture splits the line, checks it completely and only then acts, so a refused line has sent
 * the editor nothing. A node drag works out its starting pixel from the pin values and window size
 * of that moment, so earlier gestures can move it.
 */
#include "modhost/editor_script.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace modhost {
namespace {

// Commas and tabs count as blanks, so "10,20" and "10 20" both give two words.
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

// The whole text has to be the number: "12px" is refused, and so are "+5" and a value beyond 32
// bits. A refused text may still have changed value, "12px" leaving 12 in it.
bool toInt(const std::string& text, int32_t& value)
{
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

// Takes a number as it stands, or names joined by plus signs such as "left+shift".
bool parseFlags(const std::string& text, int32_t& flags)
{
    if (toInt(text, flags)) return true;
    // Cleared because toInt may have stored the leading digits of a text it refused.
    flags = 0;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further plus sign the name runs to the end. In "left+shift" the names span 0
        // to 4 and 5 to 10, then start becomes 11 and the loop ends. The empty name after a
        // trailing plus sign is refused.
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

// Node text groups "(x,y)" in text units: x in 100 ms, y from 0 bottom to 10 top.
bool nodeFromText(const std::string& text, int node, double& x_units, double& y_units)
{
    // Groups are counted from 0, and each closing bracket is where the search for the next begins.
    size_t at = 0;
    for (int k = 0;; ++k) {
        const size_t open = text.find('(', at);
        const size_t close = text.find(')', at);
        if (open == std::string::npos || close == std::string::npos || close < open) return false;
        if (k == node) {
            std::istringstream in(text.substr(open + 1, close - open - 1));
            // The classic locale reads a point as the decimal sign, whatever the program's global
            // locale is.
            in.imbue(std::locale::classic());
            char comma = 0;
            double tx = 0, ty = 0;
            if (!(in >> tx >> comma >> ty) || comma != ',') return false;
            // Both results are percentages of the window, y counted from the top: "(2.5,8)" gives
            // 25 and 20.
            x_units = tx * 10.0;
            y_units = (10.0 - ty) * 10.0;
            return true;
        }
        at = close + 1;
    }
}

}  // namespace

// Answers false, with x and y untouched, if one of the four pins is missing or the text has no
// such node.
bool envelopeNodePixel(const EditorInstance& editor, int node, int32_t& x, int32_t& y)
{
    const int nodes = editor.findPin("nodes"), zoom_pin = editor.findPin("Horiz Zoom"),
              scroll_pin = editor.findPin("Horiz Scroll Offset"), sustain_pin = editor.findPin("Sustain Seg");
    if (nodes < 0 || zoom_pin < 0 || scroll_pin < 0 || sustain_pin < 0) return false;
    double t = 0, v = 0;
    if (!nodeFromText(editor.pinValue(nodes).text, node, t, v)) return false;
    // A zoom of zero or below counts as 1, which also keeps the division below defined.
    const double zoom = editor.pinValue(zoom_pin).real > 0 ? editor.pinValue(zoom_pin).real : 1.0;
    const double scroll = editor.pinValue(scroll_pin).real;
    // Only the low 16 bits count, as a signed number, so 65535 reads as -1.
    const int16_t sustain = static_cast<int16_t>(editor.pinValue(sustain_pin).integer);
    // Nodes after the sustain stage sit 30 % of the width further right.
    if (node > sustain + 1) t += 30.0 / zoom;
    const WindowInfo& window = editor.window();
    // At 25 percent of a 400 pixel window, zoom 2 and scroll 30, x is 25 * 4 * 2 - 30 = 170. The
    // shift after the sustain stage was divided by the zoom because this line multiplies by it
    // again.
    x = static_cast<int32_t>(std::lround(t * window.width * 0.01 * zoom - scroll));
    y = static_cast<int32_t>(std::lround(v * window.height * 0.01));
    return true;
}

// A blank line is accepted and does nothing. On a refusal error quotes the line with the reason.
bool runGesture(EditorInstance& editor, std::string_view line, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = "gesture \"" + std::string(line) + "\": " + why;
        return false;
    };
    const std::vector<std::string> w = words(line);
    if (w.empty()) return true;
    const std::string& verb = w[0];
    if (verb == "set") {
        // Cut from the raw line and not from the words, because pin names such as "Horiz Zoom"
        // hold blanks and a value may hold commas. The first equals sign ends the name, and blanks
        // in front of it belong to the name.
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
        // The word count is tested first, which guards the indexing after it. "drag node 3 by
        // 10,-5 left" makes seven words, and the seventh replaces the default left button.
        if (w.size() < 6 || w[1] != "node" || w[3] != "by" || !toInt(w[2], node) || !toInt(w[4], dx) ||
            !toInt(w[5], dy) || (w.size() > 6 && !parseFlags(w[6], flags)) || w.size() > 7)
            return fail("want drag node N by DX,DY [FLAGS]");
        int32_t x = 0, y = 0;
        if (node < 1 || node > 8 || !envelopeNodePixel(editor, node, x, y)) return fail("no such node on the pins");
        editor.mouseDown(x, y, flags);
        editor.mouseMove(x + dx, y + dy, flags);
        editor.mouseUp(x + dx, y + dy, flags);
        return true;
    }
    // Unknown verbs must be refused here, because the last branch below takes whatever is left for
    // a click.
    if (verb != "press" && verb != "move" && verb != "release" && verb != "click")
        return fail("unknown gesture (press, move, release, click, drag node, set)");
    // No button is assumed here, unlike in a drag: "press 10,20" goes out with flags 0.
    int32_t x = 0, y = 0, flags = 0;
    if (w.size() < 3 || w.size() > 4 || !toInt(w[1], x) || !toInt(w[2], y) || (w.size() == 4 && !parseFlags(w[3], flags)))
        return fail("want " + verb + " X,Y [FLAGS]");
    if (verb == "press") editor.mouseDown(x, y, flags);
    else if (verb == "move") editor.mouseMove(x, y, flags);
    else if (verb == "release") editor.mouseUp(x, y, flags);
    else {
        editor.mouseDown(x, y, flags);
        editor.mouseUp(x, y, flags);
    }
    return true;
}

}  // namespace modhost
