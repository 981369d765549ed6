// Painting, when the library has an editor: painted through the host's surfaces at any
// size from 1 x 1 to 4096 x 4096, with windows no surface can have, after any gesture and
// with any value on any pin. Every paint must return, leave no drawing object it made,
// give the context back with the pen, brush and font it came with, write no pin and ask
// for no redraw (a host that repaints on request would never stop); and the same state
// painted twice must give the same pixels.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>

#include "validate/checks.h"
#include "validate/editor_workload.h"
#include "validate/workload.h"
#include "platform/drawing.h"

namespace modhost::validate {
namespace {

// The largest side a window gets in these checks, and the surface hostile windows are
// painted on: no surface can have their size.
constexpr int32_t kLargestSide = 4096;
constexpr int32_t kHostileSurfaceSide = 64;
constexpr int32_t kSweepSurfaceSide = 16;
// A paint that takes longer holds the host's window still for all to see; the largest
// surface paints in a small part of it even under valgrind.
constexpr double kSlowestPaintSeconds = 5.0;

// Windows no surface can have: no width or height, negative, beyond any surface.
const WindowInfo kHostileWindows[] = {{0, 0},
                                      {0, 100},
                                      {100, 0},
                                      {-1, -1},
                                      {-4096, 200},
                                      {200, -4096},
                                      {INT32_MIN, INT32_MIN},
                                      {INT32_MAX, INT32_MAX},
                                      {INT32_MIN, INT32_MAX},
                                      {INT32_MAX, 1},
                                      {1, INT32_MAX},
                                      {16385, 16385},
                                      {1 << 20, 4},
                                      {kLargestSide * 2, kLargestSide * 2}};

std::string sizeText(int32_t width, int32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// The objects a host keeps selected in its panel's context while the editor paints.
class HostSelection {
public:
    explicit HostSelection(platform::DeviceContext dc)
        : m_dc(dc),
          m_pen(platform::createPen(platform::kPenSolid, 1, 0x00563412)),
          m_brush(platform::createSolidBrush(0x00214365)),
          m_font(platform::createFont("Arial", -11)),
          m_pen_kept(dc, m_pen.get()),
          m_brush_kept(dc, m_brush.get()),
          m_font_kept(dc, m_font.get())
    {
    }

    // The kinds of object the context no longer holds as the host selected them.
    std::string lost()
    {
        std::string kinds;
        const std::pair<const char*, platform::DrawObject> held[] = {
            {"pen", m_pen.get()}, {"brush", m_brush.get()}, {"font", m_font.get()}};
        for (const auto& [kind, object] : held) {
            // Selecting the host's object again answers the one the context held.
            if (platform::selectObject(m_dc, object) != object) kinds += kinds.empty() ? kind : std::string(", ") + kind;
        }
        return kinds;
    }

private:
    platform::DeviceContext m_dc;
    // Owners before the guards: the context gets its first objects back before these go.
    platform::DrawObjectOwner m_pen, m_brush, m_font;
    platform::SelectionGuard m_pen_kept, m_brush_kept, m_font_kept;
};

// The first pixel at which two pictures of one size differ.
bool firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width, int32_t& x, int32_t& y)
{
    if (a.size() != b.size()) {
        x = y = 0;
        return true;
    }
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        if (std::memcmp(&a[i], &b[i], 4) != 0) {
            const size_t pixel = i / 4;
            x = static_cast<int32_t>(pixel % static_cast<size_t>(width));
            y = static_cast<int32_t>(pixel / static_cast<size_t>(width));
            return true;
        }
    }
    return false;
}

class Painter {
public:
    Painter(CheckContext& context, int64_t pixel_budget) : m_context(context), m_budget(pixel_budget) {}

    int64_t paints() const { return m_paints; }
    int64_t pixels() const { return m_pixels; }
    // Whether a picture of this many pixels, painted twice, still fits the budget.
    bool affords(int64_t pixels) const { return m_pixels + 2 * pixels <= m_budget; }
    // Halves both sides until a picture of them, painted twice, fits the budget or
    // they are 1 x 1. Whether it fits.
    bool shrinkToBudget(int32_t& width, int32_t& height) const
    {
        while (!affords(int64_t{width} * height) && (width > 1 || height > 1)) {
            width = std::max(1, width / 2);
            height = std::max(1, height / 2);
        }
        return affords(int64_t{width} * height);
    }

    // One paint on a fresh panel of the surface's size; the editor is told `window`
    // (none when null). Every rule a paint must keep is looked at; `pixels` receives
    // the picture.
    void paint(EditorInstance& editor, int32_t surface_width, int32_t surface_height, const WindowInfo* window,
               const std::string& when, std::vector<uint8_t>* pixels = nullptr)
    {
        platform::SurfaceOwner surface(surface_width, surface_height);
        if (!surface.get()) m_context.abort(when + ": the host could not make a surface of " + sizeText(surface_width, surface_height));
        preparePanel(surface);
        paintOn(editor, surface.dc(), window, when);
        ++m_paints;
        m_pixels += int64_t{surface_width} * surface_height;
        if (pixels) {
            const uint8_t* p = surface.pixels();
            pixels->assign(p, p + static_cast<size_t>(surface_width) * static_cast<size_t>(surface_height) * 4);
        }
    }

    // The editor's own window painted twice, each on a fresh panel of that size: the
    // same state must give the same pixels.
    void paintTwice(EditorInstance& editor, const std::string& when)
    {
        const WindowInfo window = editor.window();
        twice(editor, window.width, window.height, &window, when);
    }

    // A window no surface can have (no width, negative, beyond any surface), painted twice
    // on a small surface: the editor must keep to what it is lent.
    void paintHostile(EditorInstance& editor, const WindowInfo& window, const std::string& when)
    {
        twice(editor, kHostileSurfaceSide, kHostileSurfaceSide, &window, when);
    }

    // A paint with no device context at all: it must still return and leave nothing.
    void paintWithoutContext(EditorInstance& editor, const std::string& when)
    {
        paintOn(editor, 0, &editor.window(), when);
        ++m_paints;
    }

private:
    void twice(EditorInstance& editor, int32_t width, int32_t height, const WindowInfo* window, const std::string& when)
    {
        std::vector<uint8_t> first, second;
        paint(editor, width, height, window, when, &first);
        paint(editor, width, height, window, when + ", painted again", &second);
        int32_t x = 0, y = 0;
        if (firstDifference(first, second, width, x, y)) {
            uint32_t a = 0, b = 0;
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
            if (at + 4 <= first.size() && at + 4 <= second.size()) {
                std::memcpy(&a, &first[at], 4);
                std::memcpy(&b, &second[at], 4);
            }
            char text[96];
            std::snprintf(text, sizeof text, " (0x%06x, then 0x%06x)", static_cast<unsigned>(a & 0xFFFFFF),
                          static_cast<unsigned>(b & 0xFFFFFF));
            m_context.fail(when + ": the same state painted twice differs at pixel (" + std::to_string(x) + ", " +
                           std::to_string(y) + ")" + text);
        }
    }

    void paintOn(EditorInstance& editor, platform::DeviceContext dc, const WindowInfo* window, const std::string& when)
    {
        const std::vector<PinValue> before = pinValues(editor);
        const int64_t redraws = editor.redrawRequests();
        editor.clearRequests();
        std::string lost;
        {
            std::unique_ptr<HostSelection> selection = dc ? std::make_unique<HostSelection>(dc) : nullptr;
#if !defined(_WIN32)
            const int64_t live = platform::liveDrawObjects();
#endif
            const auto start = std::chrono::steady_clock::now();
            editor.dispatch(EditorPaint, static_cast<int32_t>(dc), 0, const_cast<WindowInfo*>(window));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (seconds > kSlowestPaintSeconds) {
                char text[64];
                std::snprintf(text, sizeof text, "%.1f s", seconds);
                m_context.abort(when + ": the paint took " + text + ", the host's window standing still all that time");
            }
#if !defined(_WIN32)
            const int64_t left = platform::liveDrawObjects() - live;
            if (left != 0)
                m_context.fail(when + ": the paint left " + std::to_string(left) + " drawing object" +
                               (left == 1 ? "" : "s") + " it made undeleted");
#endif
            if (selection) lost = selection->lost();
        }
        if (!lost.empty()) m_context.fail(when + ": the paint did not give back the host's " + lost + " in its context");
        for (const EditorRequest& request : editor.requests()) {
            if (request.opcode != EditorHostSetPinValue && request.opcode != EditorHostSetPinText &&
                request.opcode != EditorHostSetPinListText)
                continue;
            const bool known = request.index >= 0 && static_cast<size_t>(request.index) < editor.pins().size();
            m_context.fail(when + ": the paint wrote pin " +
                           (known ? "\"" + editor.pins()[static_cast<size_t>(request.index)].name + "\""
                                  : std::to_string(request.index)));
        }
        editor.clearRequests();
        if (editor.redrawRequests() != redraws)
            m_context.fail(when + ": the paint asked for a redraw; a host that repaints on request would never stop");
        expectPinsUnchanged(m_context, editor, before, when + ", in the paint");
    }

    CheckContext& m_context;
    int64_t m_budget;
    int64_t m_paints = 0;
    int64_t m_pixels = 0;
};

// Presses where a press changes the picture (the editor asks for a redraw), as a user
// takes hold of something to drag it, and keeps the button down: the point held. Small
// windows only: a large one is all but empty of such places.
std::optional<platform::Point> holdSomething(EditorInstance& editor, Random& random)
{
    const WindowInfo window = editor.window();
    if (window.width <= 0 || window.height <= 0 || int64_t{window.width} * window.height > 250000) return std::nullopt;
    for (int tries = 0; tries < 400; ++tries) {
        const int32_t x = random.below(window.width), y = random.below(window.height);
        const int64_t redraws = editor.redrawRequests();
        editor.mouseDown(x, y, MouseLeftButton);
        if (editor.redrawRequests() > redraws) return platform::Point{x, y};
        editor.mouseUp(x, y, MouseLeftButton);
    }
    return std::nullopt;
}

// A side for a window: often small, sometimes anything up to the largest.
int32_t randomSide(Random& random)
{
    switch (random.below(3)) {
    case 0: return 1 + random.below(64);
    case 1: return 1 + random.below(800);
    default: return 1 + random.below(kLargestSide);
    }
}

void noteUncounted(CheckContext& context)
{
#if defined(_WIN32)
    context.note("drawing objects not counted: Windows keeps that count itself and Wine does not keep it; the pen, "
                 "brush and font of the host's context are still checked");
#else
    (void)context;
#endif
}

// The pixel budget of a check: painting time stays bounded whatever the seed.
int64_t pixelBudget(CheckContext& context) { return context.scaled(1'000'000, 150'000'000); }

void paintSizes(CheckContext& context)
{
    Random& random = context.random();
    EditorPair pair = newEditor(context);
    EditorInstance& editor = *pair.editor;
    std::vector<std::string> host_texts = noHostTexts(editor);
    pair.audio->open();
    editor.initialise(random.chance(2));
    Painter painter(context, pixelBudget(context));

    // Windows no surface can have, and paints without a window or a context: the editor
    // must survive them and keep to the surface it is lent.
    for (const WindowInfo& window : kHostileWindows) {
        editor.setWindowSize(window.width, window.height);
        painter.paintHostile(editor, window, "a window of " + sizeText(window.width, window.height));
    }
    // Every Float pin at every power of ten from 1e-12 to 1e12 in every such window: where
    // a scale of the view meets a window of any width.
    for (const PinInfo& pin : editor.pins()) {
        if (pin.data_type != PinFloat) continue;
        const PinValue kept = editor.pinValue(pin.declared);
        for (int power = -12; power <= 12; ++power) {
            PinValue value = kept;
            value.real = std::pow(10.0f, static_cast<float>(power));
            editor.setPinValue(pin.declared, value);
            for (const WindowInfo& window : kHostileWindows) {
                editor.setWindowSize(window.width, window.height);
                painter.paint(editor, kSweepSurfaceSide, kSweepSurfaceSide, &window,
                              "\"" + pin.name + "\" at 1e" + std::to_string(power) + ", a window of " +
                                  sizeText(window.width, window.height));
            }
        }
        editor.setPinValue(pin.declared, kept);
    }
    checkPins(context, editor, host_texts, "after the powers of ten");

    editor.setWindowSize(200, 100);
    painter.paint(editor, 200, 100, nullptr, "a paint with no window");
    painter.paintWithoutContext(editor, "a paint with no device context");

    // Sizes from 1 x 1 to the largest, the corners of that range first, each after a few
    // gestures and now and then with something held.
    const std::pair<int32_t, int32_t> corners[] = {{1, 1}, {2, 2}, {1, kLargestSide}, {kLargestSide, 1},
                                                   {30, 30}, {31, 31}, {kLargestSide, kLargestSide}};
    int64_t cases = 0;
    for (int64_t n = 0; n < 100000; ++n) {  // the budget ends it long before; a bound all the same
        const bool corner = static_cast<size_t>(n) < std::size(corners);
        int32_t width = 0, height = 0;
        if (corner) {
            std::tie(width, height) = corners[n];
        } else {
            width = randomSide(random);
            height = randomSide(random);
        }
        // A corner of the range is painted at least once, twice when the budget affords it;
        // any other size is made small enough for twice.
        const bool twice = corner ? painter.affords(int64_t{width} * height) : painter.shrinkToBudget(width, height);
        if (!twice && !corner) break;
        for (int k = random.below(4); k > 0; --k) gestureStep(pair, random, false, host_texts, Steps::UserOnly);
        editor.setWindowSize(width, height);
        const std::optional<platform::Point> held = random.chance(3) ? holdSomething(editor, random) : std::nullopt;
        const std::string when = "case " + std::to_string(n + 1) + ", a window of " + sizeText(width, height) +
                                 (held ? " with a press held" : "");
        checkPins(context, editor, host_texts, "case " + std::to_string(n + 1) + ", before the paint");
        if (twice)
            painter.paintTwice(editor, when);
        else
            painter.paint(editor, width, height, &editor.window(), when);
        if (held) editor.mouseUp(held->x, held->y, MouseLeftButton);
        ++cases;
    }
    noteUncounted(context);
    context.note(std::to_string(std::size(kHostileWindows)) + " hostile windows, " + std::to_string(cases) + " sizes, " +
                 std::to_string(painter.paints()) + " paints of " + std::to_string(painter.pixels()) + " pixels");
}

// Any value a pin's type can hold, at its edges most often: floats at their limits, NaN
// and infinities, colours of every kind, list items of any 16-bit value, texts of number
// groups at the limits.
float edgeFloat(Random& random)
{
    const float edges[] = {FLT_MAX, -FLT_MAX, FLT_MIN, -FLT_MIN, std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(), 1e30f, -1e30f, 1e-30f, 0.0f, -0.0f,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 1e7f, -1e7f, 0.01f, 100.0f, 16777216.0f};
    switch (random.below(4)) {
    case 0: return wildFloat(random, false);
    case 1: {
        // Any power of ten a float holds, either sign: the magnitudes where a scale meets
        // a window of any width.
        const float magnitude = std::pow(10.0f, static_cast<float>(random.below(77) - 38));
        return random.chance(4) ? -magnitude : magnitude;
    }
    default: return random.pick(edges);
    }
}

std::string numberGroups(Random& random)
{
    std::string text;
    const bool pairs = random.chance(2);
    for (int k = random.below(13); k > 0; --k) {
        char group[96];
        const double a = edgeFloat(random), b = edgeFloat(random);
        if (pairs)
            std::snprintf(group, sizeof group, "(%.9g,%.9g)", a, b);
        else
            std::snprintf(group, sizeof group, "%.9g,%.9g,", a, b);
        text += group;
    }
    return text;
}

PinValue hostileValue(const PinInfo& pin, const PinValue& now, Random& random)
{
    PinValue value = now;
    switch (pin.data_type) {
    case PinFloat: value.real = edgeFloat(random); break;
    case PinInt: {
        const int32_t colours[] = {0, 0xFFFFFF, 0x7FFFFFFF, INT32_MIN, -1, 0x01000000, static_cast<int32_t>(0x80FFFFFFu),
                                   0x808080, 0x0000FF, 0x00FF00, 0xFF0000};
        value.integer = random.chance(2) ? random.pick(colours) : static_cast<int32_t>(random.next());
        break;
    }
    case PinEnum: {
        const int32_t items[] = {INT16_MIN, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 127, 255, 256, INT16_MAX};
        value.integer = random.chance(8)   ? static_cast<int32_t>(random.next())
                        : random.chance(2) ? random.pick(items)
                                           : static_cast<int16_t>(random.next());
        break;
    }
    case PinBool: value.integer = random.below(2); break;
    case PinText: value.text = random.chance(3) ? wildText(random, 1 << 16, false) : numberGroups(random); break;
    default: break;
    }
    return value;
}

std::vector<int> valuePins(const EditorInstance& editor)
{
    std::vector<int> pins;
    for (const PinInfo& pin : editor.pins())
        if (pin.data_type != PinAudio) pins.push_back(pin.declared);
    return pins;
}

void paintStates(CheckContext& context)
{
    Random& random = context.random();
    const int64_t sessions = context.scaled(2, 12);
    const int64_t steps = context.scaled(60, 400);
    Painter painter(context, pixelBudget(context));
    for (int64_t s = 0; s < sessions && painter.affords(1); ++s) {
        EditorPair pair = newEditor(context);
        EditorInstance& editor = *pair.editor;
        std::vector<std::string> host_texts = noHostTexts(editor);
        const std::vector<int> pins = valuePins(editor);
        const bool restored = random.chance(2);
        if (restored) {
            // A patch of hostile values, which the editor takes at initialise.
            for (int pin : pins) {
                if (random.chance(2)) continue;
                const PinValue value = hostileValue(editor.pins()[static_cast<size_t>(pin)], editor.pinValue(pin), random);
                if (editor.pins()[static_cast<size_t>(pin)].data_type == PinText) host_texts[static_cast<size_t>(pin)] = value.text;
                editor.restorePinValue(pin, value);
            }
        }
        pair.audio->open();
        editor.initialise(restored);
        for (int64_t k = 0; k < steps; ++k) {
            const std::string when = "session " + std::to_string(s + 1) + ", step " + std::to_string(k + 1);
            switch (random.below(4)) {
            case 0:
            case 1: {
                // The host writes a hostile value on a pin.
                if (pins.empty()) break;
                const int pin = random.pick(pins);
                const PinValue value = hostileValue(editor.pins()[static_cast<size_t>(pin)], editor.pinValue(pin), random);
                if (editor.pins()[static_cast<size_t>(pin)].data_type == PinText) host_texts[static_cast<size_t>(pin)] = value.text;
                editor.setPinValue(pin, value);
                break;
            }
            case 2: gestureStep(pair, random, true, host_texts, Steps::All); break;
            default: gestureStep(pair, random, false, host_texts, Steps::UserOnly);
            }
            checkPins(context, editor, host_texts, when);
            if (!random.chance(3)) continue;
            if (random.chance(8)) {
                // A window no surface can have, with whatever zoom and scroll the pins hold.
                const WindowInfo& window = random.pick(kHostileWindows);
                editor.setWindowSize(window.width, window.height);
                painter.paintHostile(editor, window, when + ", a window of " + sizeText(window.width, window.height));
                continue;
            }
            // Painted in a window of the editor's size or one the budget affords.
            int32_t width = random.chance(2) ? 1 + random.below(400) : randomSide(random);
            int32_t height = random.chance(2) ? 1 + random.below(300) : randomSide(random);
            if (!painter.shrinkToBudget(width, height)) break;
            editor.setWindowSize(width, height);
            const std::optional<platform::Point> held = random.chance(3) ? holdSomething(editor, random) : std::nullopt;
            checkPins(context, editor, host_texts, when + ", before the paint");
            painter.paintTwice(editor, when + ", a window of " + sizeText(width, height) + (held ? " with a press held" : ""));
            if (held) editor.mouseUp(held->x, held->y, MouseLeftButton);
        }
    }
    noteUncounted(context);
    context.note(std::to_string(sessions) + " sessions of up to " + std::to_string(steps) + " steps, " +
                 std::to_string(painter.paints()) + " paints of " + std::to_string(painter.pixels()) + " pixels");
}

}  // namespace

std::vector<Check> paintChecks()
{
    return {
        {"paint-sizes", "painted at every size from 1 x 1 to 4096 x 4096 and in windows no surface can have", paintSizes},
        {"paint-states", "painted after any gesture and with any value on every pin, each state twice alike", paintStates},
    };
}

}  // namespace modhost::validate
