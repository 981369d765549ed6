// The drawing calls are gdi32's (and PtInRect user32's); nothing is added on the way.
#include "platform/drawing.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace platform {
namespace {

HDC toDc(DeviceContext dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ toObject(DrawObject object) { return reinterpret_cast<HGDIOBJ>(object); }
DrawObject fromObject(HGDIOBJ object) { return reinterpret_cast<DrawObject>(object); }

// polyline casts whole Point arrays to POINT, so the sizes must agree; rectangles and sizes are
// converted field by field.
static_assert(sizeof(Point) == sizeof(POINT) && sizeof(Rect) == sizeof(RECT) && sizeof(Size) == sizeof(SIZE));

// Bounds the pixel memory: 16384 * 16384 * 4 is 1 GiB, which a 32-bit size_t still holds.
constexpr int32_t kMaxSide = 16384;

}  // namespace

// Owns a memory device context and the bitmap selected into it. The bits belong to the bitmap and
// go with it.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous_bitmap = nullptr;
    void* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

DrawObject createSolidBrush(Colour colour) { return fromObject(CreateSolidBrush(colour)); }

DrawObject createPen(int32_t style, int32_t width, Colour colour)
{
    return fromObject(CreatePen(style, width, colour));
}

// The height goes to GDI unchanged: negative is an em height, positive a cell height, 0 the
// default. A null face leaves the name empty and the choice to GDI.
DrawObject createFont(const char* face, int32_t height)
{
    LOGFONTA font{};
    font.lfHeight = height;
    if (face) {
        // Copies at most 31 characters of the 32-byte field; the zeroed structure supplies the
        // terminator, so a longer name is cut.
        size_t n = 0;
        for (; face[n] != '\0' && n + 1 < sizeof font.lfFaceName; ++n) font.lfFaceName[n] = face[n];
    }
    return fromObject(CreateFontIndirectA(&font));
}

// Answers the object that was selected before, which the caller needs to put back before deleting
// its own. GDI reports failure as null or HGDI_ERROR; both come out as 0.
DrawObject selectObject(DeviceContext dc, DrawObject object)
{
    HGDIOBJ previous = SelectObject(toDc(dc), toObject(object));
    return previous == HGDI_ERROR ? 0 : fromObject(previous);
}

bool deleteObject(DrawObject object) { return DeleteObject(toObject(object)) != 0; }

// The right and bottom edges are not painted: left 0 and right 10 fill columns 0 to 9.
bool fillRect(DeviceContext dc, const Rect& rect, DrawObject brush)
{
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    return FillRect(toDc(dc), &r, static_cast<HBRUSH>(toObject(brush))) != 0;
}

// The old position goes through a local, so the caller's point is written only on success and may
// be null.
bool moveTo(DeviceContext dc, int32_t x, int32_t y, Point* previous)
{
    POINT p{};
    if (!MoveToEx(toDc(dc), x, y, &p)) return false;
    if (previous) *previous = Point{p.x, p.y};
    return true;
}

// Draws from the current position up to, but not including, the end point, which then becomes the
// current position.
bool lineTo(DeviceContext dc, int32_t x, int32_t y) { return LineTo(toDc(dc), x, y) != 0; }

bool polyline(DeviceContext dc, const Point* points, int32_t count)
{
    if (!points || count < 0) return false;
    return Polyline(toDc(dc), reinterpret_cast<const POINT*>(points), count) != 0;
}

Colour setTextColor(DeviceContext dc, Colour colour) { return SetTextColor(toDc(dc), colour); }
Colour setBkColor(DeviceContext dc, Colour colour) { return SetBkColor(toDc(dc), colour); }
int32_t setBkMode(DeviceContext dc, int32_t mode) { return SetBkMode(toDc(dc), mode); }
uint32_t setTextAlign(DeviceContext dc, uint32_t align) { return SetTextAlign(toDc(dc), align); }

bool textOut(DeviceContext dc, int32_t x, int32_t y, std::string_view text)
{
    // GDI takes the length as an int; a larger size would turn negative in the cast. The text
    // needs no terminator.
    if (text.size() > 0x7FFFFFFF) return false;
    return TextOutA(toDc(dc), x, y, text.data(), static_cast<int>(text.size())) != 0;
}

bool textExtent(DeviceContext dc, std::string_view text, Size* size)
{
    if (!size || text.size() > 0x7FFFFFFF) return false;
    SIZE s{};
    if (!GetTextExtentPoint32A(toDc(dc), text.data(), static_cast<int>(text.size()), &s)) return false;
    *size = Size{s.cx, s.cy};
    return true;
}

// An empty clip region is still a success, with an empty box; only ERROR answers false and leaves
// the box untouched.
bool clipBox(DeviceContext dc, Rect* box)
{
    RECT r{};
    if (!box || GetClipBox(toDc(dc), &r) == ERROR) return false;
    *box = Rect{r.left, r.top, r.right, r.bottom};
    return true;
}

// Left and top edges are inside, right and bottom outside: in 0, 0, 10, 10 the point (9, 9) hits
// and (10, 10) does not.
bool ptInRect(const Rect& rect, Point point)
{
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    return PtInRect(&r, POINT{point.x, point.y}) != 0;
}

// Answers a black surface that the caller must release with destroySurface, or null for a side
// outside 1 to kMaxSide or when any allocation fails.
Surface* createSurface(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
    auto* surface = new (std::nothrow) Surface;
    if (!surface) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row is exactly width * 4 bytes with no padding, which lets writeSurfacePng
    // index the pixels as one run.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    surface->dc = CreateCompatibleDC(nullptr);
    if (surface->dc) surface->bitmap = CreateDIBSection(surface->dc, &info, DIB_RGB_COLORS, &surface->bits, nullptr, 0);
    // Any of the steps may have failed, so only what exists is released.
    if (!surface->dc || !surface->bitmap || !surface->bits) {
        if (surface->bitmap) DeleteObject(surface->bitmap);
        if (surface->dc) DeleteDC(surface->dc);
        delete surface;
        return nullptr;
    }
    std::memset(surface->bits, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // The context's original bitmap is kept because destroySurface must select it back.
    surface->previous_bitmap = SelectObject(surface->dc, surface->bitmap);
    surface->width = width;
    surface->height = height;
    return surface;
}

DeviceContext surfaceContext(const Surface* surface)
{
    return surface ? reinterpret_cast<DeviceContext>(surface->dc) : 0;
}

int32_t surfaceWidth(const Surface* surface) { return surface ? surface->width : 0; }
int32_t surfaceHeight(const Surface* surface) { return surface ? surface->height : 0; }

// The pointer stays valid until destroySurface, but must be fetched again after further drawing to
// get the flush.
const uint8_t* surfacePixels(Surface* surface)
{
    if (!surface) return nullptr;
    GdiFlush();  // GDI may batch drawing calls; the bits are current only after a flush
    return static_cast<const uint8_t*>(surface->bits);
}

void destroySurface(Surface* surface)
{
    if (!surface) return;
    // A bitmap cannot be deleted properly while selected into a context, so the original goes back
    // first.
    SelectObject(surface->dc, surface->previous_bitmap);
    DeleteObject(surface->bitmap);
    DeleteDC(surface->dc);
    delete surface;
}

}  // namespace platform
