// Device contexts and drawing objects of the software rasterizer. One table of handles
// lives in this shared library, so a host and the plug-ins it loads resolve the same
// device contexts. A handle is a positive 32-bit number, as an HDC is on 32-bit Windows:
// the paint request hands the device context over in a 32-bit index. It carries its
// slot's generation, so a deleted handle does not resolve again until its slot has been
// reused 2047 times (GDI's handles keep a shorter reuse count).
#include "platform/drawing.h"

#include <mutex>
#include <new>
#include <vector>

#include "raster.h"
#include "text.h"

namespace platform {

// Owns the pixels; dc is the handle of the table slot whose context points back here. The pixel
// vector must keep its size after createSurface, because canvases and callers of surfacePixels
// hold pointers into it.
struct Surface {
    std::vector<raster::Pixel> pixels;
    int32_t width = 0;
    int32_t height = 0;
    DeviceContext dc = 0;
};

namespace {

// Bits 0-19: slot index + 1; bits 20-30: generation 1 ... 2047; bit 31 and above: 0.
constexpr unsigned kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
// The index field stores index + 1, so the highest index, 0xFFFFD, is stored as 0xFFFFE: it fits
// the 20 bits and is never 0.
constexpr uint32_t kMaxSlots = kIndexMask - 1;
// 2048, the first value that no longer fits the 11 generation bits; release wraps to 1 before a
// slot can carry it.
constexpr uint32_t kGenerations = 1u << (31 - kIndexBits);

// Contexts share the table and the handle format with pens, brushes and fonts, so functions that
// resolve a handle must also check its kind.
enum class Kind : uint8_t { Free, Pen, Brush, Font, Context };

constexpr int32_t kPenNull = 5;  // PS_NULL draws nothing
// Keeps the low four bits, the style number, and drops flag bits above them: 0x10003 is treated as
// 3.
constexpr int32_t kPenStyleMask = 0xF;

// What one device context remembers between calls. The pen, brush and font are handles, looked up
// again when drawing; an object deleted while selected keeps its slot, so these handles go on
// resolving.
struct ContextState {
    Surface* surface = nullptr;
    DrawObject pen = 0;
    DrawObject brush = 0;
    DrawObject font = 0;
    // Both colours as set, high byte and all, and so answered back by their setters.
    Colour text_colour = 0x000000;
    Colour background = 0xFFFFFF;
    int32_t background_mode = kBackgroundOpaque;
    uint32_t text_align = kTextAlignLeftTop;
    Point position;
};

// One record for all kinds; kind tells which of the fields below mean anything. The generation
// outlives the object, as it is what tells the slot's successive users apart.
struct Slot {
    Kind kind = Kind::Free;
    uint32_t generation = 1;
    bool stock = false;           // never deleted
    bool delete_pending = false;  // deleted while selected: freed once no context holds it
    uint32_t selections = 0;      // contexts holding it
    int32_t pen_style = 0;
    Colour colour = 0;            // of a pen or brush, as given: read when drawing
    text::FontRequest font;
    ContextState context;
};

// The mutex guards everything here. The helpers that take a Table& do not lock; they rely on
// guarded having done so.
struct Table {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<uint32_t> free_slots;
    DrawObject stock_pen = 0;
    DrawObject stock_brush = 0;
    DrawObject stock_font = 0;
};

// Index 0 with generation 1 gives 0x100001. The highest generation, 2047, still leaves bit 31
// clear.
DrawObject handleOf(uint32_t index, const Slot& slot)
{
    return static_cast<DrawObject>(slot.generation << kIndexBits | (index + 1));
}

// Resolves a handle, or answers null for one that is malformed, freed or stale. The pointer is
// good only until the next add, which may grow the vector and move the slots.
Slot* find(Table& t, uintptr_t handle)
{
    const uint64_t h = handle;
    // An index field of 0 is refused, which makes handle 0 mean no object. Without this test the
    // subtraction below would wrap.
    if (h >> 31 != 0 || (h & kIndexMask) == 0) return nullptr;
    const uint64_t index = (h & kIndexMask) - 1;
    if (index >= t.slots.size()) return nullptr;
    Slot& slot = t.slots[index];
    // A slot that was freed and used again is no longer Free, so only the generation keeps an old
    // handle from reaching the new object.
    if (slot.kind == Kind::Free || slot.generation != static_cast<uint32_t>(h >> kIndexBits)) return nullptr;
    return &slot;
}

Slot* findKind(Table& t, uintptr_t handle, Kind kind)
{
    Slot* slot = find(t, handle);
    return slot && slot->kind == kind ? slot : nullptr;
}

// Puts a slot into the table and answers its handle, or 0 when the table is full. Freed slots are
// used first, the most recently freed one before the others.
DrawObject add(Table& t, Slot slot)
{
    uint32_t index;
    if (!t.free_slots.empty()) {
        index = t.free_slots.back();
        // The slot's own generation, already raised by release, has to replace the default 1 of
        // the new record, or old handles could match again.
        slot.generation = t.slots[index].generation;
        t.slots[index] = std::move(slot);
        t.free_slots.pop_back();
    } else {
        if (t.slots.size() >= kMaxSlots) return 0;
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back(std::move(slot));
    }
    return handleOf(index, t.slots[index]);
}

void release(Table& t, uint32_t index)
{
    Slot& slot = t.slots[index];
    slot.kind = Kind::Free;
    slot.font = {};
    slot.context = {};
    slot.delete_pending = false;
    slot.selections = 0;
    // Raising the generation is what makes existing handles to this slot stale. After 2047 comes
    // 1, so 0 is not used.
    if (++slot.generation == kGenerations) slot.generation = 1;
    t.free_slots.push_back(index);
}

// Only for a handle that find has resolved: 0 would give 0xFFFFFFFF, far beyond the table.
uint32_t indexOf(uintptr_t handle) { return static_cast<uint32_t>((uint64_t{handle} & kIndexMask) - 1); }

// Gives up one context's hold on an object and frees it if it was the last and a deletion is
// waiting. A count of 0 is normal for stock objects: createSurface puts them into a context
// without counting them, and as they are never marked for deletion the count does not matter for
// them.
void deselect(Table& t, DrawObject object)
{
    Slot* slot = find(t, object);
    if (!slot || slot->selections == 0) return;
    if (--slot->selections == 0 && slot->delete_pending) release(t, indexOf(object));
}

Table& table()
{
    // Built once, on first use, even when several threads arrive together. If memory runs out
    // while it is built, guarded answers its fallback and the next call tries again.
    static Table* t = [] {
        auto* made = new Table;  // lives as long as the process: handles may be used at exit
        Slot pen;
        pen.kind = Kind::Pen;
        pen.stock = true;
        made->stock_pen = add(*made, pen);  // BLACK_PEN
        Slot brush;
        brush.kind = Kind::Brush;
        brush.stock = true;
        brush.colour = 0xFFFFFF;
        made->stock_brush = add(*made, brush);  // WHITE_BRUSH
        Slot font;
        font.kind = Kind::Font;
        font.stock = true;
        font.font = text::FontRequest{"Arial", 0};  // the default face at the default size
        made->stock_font = add(*made, font);
        return made;
    }();
    return *t;
}

ContextState* contextOf(Table& t, DeviceContext dc)
{
    Slot* slot = findKind(t, dc, Kind::Context);
    return slot && slot->context.surface ? &slot->context : nullptr;
}

raster::Canvas canvasOf(const ContextState& c)
{
    return raster::Canvas{c.surface->pixels.data(), c.surface->width, c.surface->height};
}

// The line paint of the selected pen; false when it draws nothing.
bool linePaint(Table& t, const ContextState& c, raster::LinePaint& paint)
{
    // Looked up by kind at each drawing call, so that a handle that does not resolve to a pen
    // simply draws nothing.
    const Slot* pen = findKind(t, c.pen, Kind::Pen);
    if (!pen || pen->pen_style == kPenNull) return false;
    paint.pixel = raster::toPixel(pen->colour);
    paint.gap = raster::toPixel(c.background);
    paint.fill_gaps = c.background_mode == kBackgroundOpaque;
    paint.dashes = raster::dashesForStyle(pen->pen_style);
    return true;
}

// Every entry answers `fallback` instead of letting an exception (memory) escape.
template <typename Result, typename Body>
Result guarded(Result fallback, Body body)
{
    try {
        Table& t = table();
        // Held for the whole body. The mutex is not recursive, so a body must not call another
        // function that goes through guarded; it works on the table with the helpers above
        // instead.
        std::lock_guard<std::mutex> lock(t.mutex);
        return body(t);
    } catch (...) {
        return fallback;
    }
}

}  // namespace

DrawObject createSolidBrush(Colour colour)
{
    return guarded<DrawObject>(0, [&](Table& t) {
        Slot slot;
        slot.kind = Kind::Brush;
        slot.colour = colour;
        return add(t, std::move(slot));
    });
}

DrawObject createPen(int32_t style, int32_t width, Colour colour)
{
    return guarded<DrawObject>(0, [&](Table& t) {
        Slot slot;
        slot.kind = Kind::Pen;
        slot.pen_style = style & kPenStyleMask;
        // Wider pens are drawn solid, as Windows draws a wide pen of these styles.
        if (width > 1 && slot.pen_style != kPenNull) slot.pen_style = kPenSolid;
        slot.colour = colour;
        return add(t, std::move(slot));
    });
}

DrawObject createFont(const char* face, int32_t height)
{
    return guarded<DrawObject>(0, [&](Table& t) {
        Slot slot;
        slot.kind = Kind::Font;
        // A face name holds at most 31 characters.
        if (face)
            for (size_t n = 0; face[n] != '\0' && n < 31; ++n) slot.font.face += face[n];
        slot.font.height = height;
        return add(t, std::move(slot));
    });
}

// Puts the object into the field for its kind and moves the selection count from the old object to
// the new one. A context's handle, or one that does not resolve, changes nothing and answers 0.
DrawObject selectObject(DeviceContext dc, DrawObject object)
{
    return guarded<DrawObject>(0, [&](Table& t) -> DrawObject {
        ContextState* c = contextOf(t, dc);
        Slot* slot = find(t, object);
        if (!c || !slot) return 0;
        DrawObject* held = nullptr;
        switch (slot->kind) {
        case Kind::Pen: held = &c->pen; break;
        case Kind::Brush: held = &c->brush; break;
        case Kind::Font: held = &c->font; break;
        default: return 0;
        }
        const DrawObject previous = *held;
        // Selecting the object already held leaves its count alone, as the context still holds it
        // just once.
        if (previous == object) return previous;
        ++slot->selections;
        *held = object;
        // This may free the previous object if it was deleted while selected; the handle answered
        // below then no longer resolves.
        deselect(t, previous);
        return previous;
    });
}

bool deleteObject(DrawObject object)
{
    return guarded(false, [&](Table& t) {
        Slot* slot = find(t, object);
        // A context goes away only with its surface, through destroySurface.
        if (!slot || slot->kind == Kind::Context) return false;
        // Deleting a stock object counts as success but leaves it in place, since other contexts
        // start out with it.
        if (slot->stock) return true;
        // A pen selected in two contexts keeps drawing in both after this, and is freed when the
        // second one lets go of it.
        if (slot->selections > 0) slot->delete_pending = true;
        else release(t, indexOf(object));
        return true;
    });
}

bool fillRect(DeviceContext dc, const Rect& rect, DrawObject brush)
{
    return guarded(false, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        const Slot* b = findKind(t, brush, Kind::Brush);
        if (!c || !b) return false;
        // The brush is the one passed in; the context's selected brush plays no part.
        raster::fillRect(canvasOf(*c), rect.left, rect.top, rect.right, rect.bottom, raster::toPixel(b->colour));
        return true;
    });
}

bool moveTo(DeviceContext dc, int32_t x, int32_t y, Point* previous)
{
    return guarded(false, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        if (!c) return false;
        if (previous) *previous = c->position;
        c->position = Point{x, y};
        return true;
    });
}

bool lineTo(DeviceContext dc, int32_t x, int32_t y)
{
    return guarded(false, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        if (!c) return false;
        raster::LinePaint paint;
        // Each call starts the pen's pattern afresh, as gdi32 does for LineTo (measured under Wine).
        if (linePaint(t, *c, paint)) raster::drawLine(canvasOf(*c), c->position.x, c->position.y, x, y, paint, 0);
        // The position moves on even when the pen draws nothing, so a following lineTo starts from
        // the right place.
        c->position = Point{x, y};
        return true;
    });
}

bool polyline(DeviceContext dc, const Point* points, int32_t count)
{
    return guarded(false, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        if (!c || !points || count < 2) return false;
        raster::LinePaint paint;
        // A pen that draws nothing is not a failure: the call is still answered with true.
        if (!linePaint(t, *c, paint)) return true;
        // The pattern runs on from one segment to the next.
        uint64_t phase = 0;
        const raster::Canvas canvas = canvasOf(*c);
        for (int32_t i = 1; i < count; ++i)
            phase += static_cast<uint64_t>(
                raster::drawLine(canvas, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, paint, phase));
        return true;
    });
}

Colour setTextColor(DeviceContext dc, Colour colour)
{
    return guarded(kInvalidColour, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        if (!c) return kInvalidColour;
        const Colour previous = c->text_colour;
        c->text_colour = colour;
        return previous;
    });
}

Colour setBkColor(DeviceContext dc, Colour colour)
{
    return guarded(kInvalidColour, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        if (!c) return kInvalidColour;
        const Colour previous = c->background;
        c->background = colour;
        return previous;
    });
}

int32_t setBkMode(DeviceContext dc, int32_t mode)
{
    return guarded<int32_t>(0, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        // An unknown mode is refused and leaves the setting alone. The answer 0 is neither of the
        // two modes, so it cannot be taken for a previous setting.
        if (!c || (mode != kBackgroundTransparent && mode != kBackgroundOpaque)) return 0;
        const int32_t previous = c->background_mode;
        c->background_mode = mode;
        return previous;
    });
}

uint32_t setTextAlign(DeviceContext dc, uint32_t align)
{
    return guarded(kInvalidTextAlign, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        if (!c) return kInvalidTextAlign;
        const uint32_t previous = c->text_align;
        c->text_align = align;  // kept and answered; text is always placed left/top
        return previous;
    });
}

bool textOut(DeviceContext dc, int32_t x, int32_t y, std::string_view text)
{
    return guarded(false, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        // No context leaves the font null as well, so the one test below covers both cases.
        const Slot* font = c ? findKind(t, c->font, Kind::Font) : nullptr;
        if (!font) return false;
        return text::draw(canvasOf(*c), font->font, x, y, text, raster::toPixel(c->text_colour),
                          c->background_mode == kBackgroundOpaque, raster::toPixel(c->background));
    });
}

bool textExtent(DeviceContext dc, std::string_view text, Size* size)
{
    return guarded(false, [&](Table& t) {
        ContextState* c = contextOf(t, dc);
        const Slot* font = c ? findKind(t, c->font, Kind::Font) : nullptr;
        text::TextSize measured;
        // On any failure the caller's size stays as it was, because the measurement goes to a
        // local first.
        if (!font || !size || !text::measure(font->font, text, measured)) return false;
        *size = Size{measured.width, measured.height};
        return true;
    });
}

bool clipBox(DeviceContext dc, Rect* box)
{
    return guarded(false, [&](Table& t) {
        const ContextState* c = contextOf(t, dc);
        if (!c || !box) return false;
        *box = Rect{0, 0, c->surface->width, c->surface->height};
        return true;
    });
}

int64_t liveDrawObjects()
{
    // Failure answers -1, so that it is not mistaken for a count of 0. An object deleted while
    // selected still counts until the last context lets go of it.
    return guarded<int64_t>(-1, [&](Table& t) {
        int64_t live = 0;
        for (const Slot& slot : t.slots)
            live += !slot.stock && (slot.kind == Kind::Pen || slot.kind == Kind::Brush || slot.kind == Kind::Font);
        return live;
    });
}

bool ptInRect(const Rect& rect, Point point)
{
    // A rectangle from 0 to 10 contains 0 and 9 but not 10, so two that share an edge never both
    // contain a point on it. One whose right is not above its left contains nothing.
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

Surface* createSurface(int32_t width, int32_t height)
{
    // The largest surface has 16384 * 16384 = 268435456 pixels.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return nullptr;
    return guarded<Surface*>(nullptr, [&](Table& t) -> Surface* {
        auto* surface = new Surface;
        try {
            // All pixels start at 0. If memory runs out, the surface, held by a plain pointer, is
            // deleted before the exception goes on to guarded, which answers null.
            surface->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        } catch (...) {
            delete surface;
            throw;
        }
        surface->width = width;
        surface->height = height;
        Slot slot;
        slot.kind = Kind::Context;
        slot.context.surface = surface;
        slot.context.pen = t.stock_pen;
        slot.context.brush = t.stock_brush;
        slot.context.font = t.stock_font;
        surface->dc = add(t, std::move(slot));
        // The table is full: without a handle nothing could draw on the surface, so it is given
        // up.
        if (!surface->dc) {
            delete surface;
            return nullptr;
        }
        return surface;
    });
}

DeviceContext surfaceContext(const Surface* surface) { return surface ? surface->dc : 0; }
int32_t surfaceWidth(const Surface* surface) { return surface ? surface->width : 0; }
int32_t surfaceHeight(const Surface* surface) { return surface ? surface->height : 0; }

// Hands out the pixels themselves, not a copy: later drawing shows through the same pointer, which
// is good until destroySurface. It takes no lock, so reading while another thread draws is the
// caller's concern.
const uint8_t* surfacePixels(Surface* surface)
{
    return surface ? reinterpret_cast<const uint8_t*>(surface->pixels.data()) : nullptr;
}

void destroySurface(Surface* surface)
{
    if (!surface) return;
    guarded(false, [&](Table& t) {
        if (ContextState* c = contextOf(t, surface->dc)) {
            // Copied first because release clears the slot's context, and the three handles are
            // still needed to end its selections.
            const ContextState held = *c;
            release(t, indexOf(surface->dc));
            deselect(t, held.pen);
            deselect(t, held.brush);
            deselect(t, held.font);
        }
        return true;
    });
    // Comes after the context's slot is released, so that a lookup of the old handle cannot reach
    // freed pixels.
    delete surface;
}

}  // namespace platform
