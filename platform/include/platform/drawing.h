// Drawing on a device context, in the shape of the GDI calls the editor's paint makes.
// On Windows every call is the gdi32 (or user32) call itself and a device context is the
// HDC; elsewhere a software rasterizer in the platform library draws into a 32-bit
// surface with the same rules, and a device context is an integer that library resolves.
// Handles are positive 32-bit numbers on both targets, as the paint request passes the
// device context in a 32-bit index.
// Unknown or deleted handles are ignored: the call answers 0 or false and draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform_api.h"

namespace platform {

using Colour = uint32_t;          // 0x00BBGGRR, as a Windows COLORREF
using DeviceContext = uintptr_t;  // the HDC on Windows
using DrawObject = uintptr_t;     // a pen, brush or font (HGDIOBJ on Windows); 0 is none

// Layouts of POINT, SIZE and RECT.
struct Point {
    int32_t x = 0;
    int32_t y = 0;
};
struct Size {
    int32_t cx = 0;
    int32_t cy = 0;
};
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;   // exclusive
    int32_t bottom = 0;  // exclusive
};

// Pen styles with their Windows numbers (PS_SOLID, PS_DOT, PS_DASHDOT).
enum PenStyle : int32_t {
    kPenSolid = 0,
    kPenDot = 2,
    kPenDashDot = 3
};

// Background modes (TRANSPARENT, OPAQUE). Opaque is a new context's mode: the gaps of a
// styled pen and the cell behind text are then filled with the background colour.
enum BackgroundMode : int32_t {
    kBackgroundTransparent = 1,
    kBackgroundOpaque = 2
};

// Text alignment: TA_LEFT | TA_TOP | TA_NOUPDATECP is 0, the only one drawn natively.
enum TextAlign : uint32_t {
    kTextAlignLeftTop = 0
};

inline constexpr Colour kInvalidColour = 0xFFFFFFFF;  // CLR_INVALID
inline constexpr uint32_t kInvalidTextAlign = 0xFFFFFFFF;  // GDI_ERROR

PLATFORM_API DrawObject createSolidBrush(Colour colour);
// A 1-pixel cosmetic pen for widths 0 and 1. Natively a wider pen is drawn 1 pixel wide.
PLATFORM_API DrawObject createPen(int32_t style, int32_t width, Colour colour);
// `height` is a Windows logical font height: negative is the character (em) height in
// pixels, positive the cell height, 0 a default. Every other attribute is zero.
PLATFORM_API DrawObject createFont(const char* face, int32_t height);
// Answers the object of the same kind that was selected before, 0 on failure.
PLATFORM_API DrawObject selectObject(DeviceContext dc, DrawObject object);
PLATFORM_API bool deleteObject(DrawObject object);

PLATFORM_API bool fillRect(DeviceContext dc, const Rect& rect, DrawObject brush);
// Moves the current position; `previous`, when given, receives the old one.
PLATFORM_API bool moveTo(DeviceContext dc, int32_t x, int32_t y, Point* previous = nullptr);
// Draws from the current position up to, not including, (x, y), which becomes current.
PLATFORM_API bool lineTo(DeviceContext dc, int32_t x, int32_t y);
// Connected lines through the points; the current position is neither used nor changed.
PLATFORM_API bool polyline(DeviceContext dc, const Point* points, int32_t count);

// Each answers the previous setting (kInvalidColour, 0 or kInvalidTextAlign on failure).
PLATFORM_API Colour setTextColor(DeviceContext dc, Colour colour);
PLATFORM_API Colour setBkColor(DeviceContext dc, Colour colour);
PLATFORM_API int32_t setBkMode(DeviceContext dc, int32_t mode);
PLATFORM_API uint32_t setTextAlign(DeviceContext dc, uint32_t align);
// ANSI text (Windows-1252) in the selected font with its cell's top-left at (x, y).
PLATFORM_API bool textOut(DeviceContext dc, int32_t x, int32_t y, std::string_view text);
// Sum of the advance widths and the cell height, as GetTextExtentPoint32 answers.
PLATFORM_API bool textExtent(DeviceContext dc, std::string_view text, Size* size);

// The smallest rectangle around what drawing on the context can reach, as GetClipBox
// answers it: natively the whole surface. False for no context.
PLATFORM_API bool clipBox(DeviceContext dc, Rect* box);

// Left and top inclusive, right and bottom exclusive.
PLATFORM_API bool ptInRect(const Rect& rect, Point point);

// Owns a pen, brush or font: deletes it at the end of its scope, or earlier by reset().
// Declare owners before the selections that use their objects, so that on any way out
// an object is selected out of the context before it is deleted.
class DrawObjectOwner {
public:
    DrawObjectOwner() = default;
    explicit DrawObjectOwner(DrawObject object) : m_object(object) {}
    ~DrawObjectOwner() { reset(); }
    DrawObjectOwner(const DrawObjectOwner&) = delete;
    DrawObjectOwner& operator=(const DrawObjectOwner&) = delete;

    DrawObject get() const { return m_object; }
    // Deletes the object now (if any) and owns `object` instead.
    void reset(DrawObject object = 0)
    {
        if (m_object) deleteObject(m_object);
        m_object = object;
    }

private:
    DrawObject m_object = 0;
};

// Selects an object into a context and, at the end of its scope or earlier by restore(),
// selects the object of that kind it replaced.
class SelectionGuard {
public:
    SelectionGuard(DeviceContext dc, DrawObject object) : m_dc(dc), m_previous(selectObject(dc, object)) {}
    ~SelectionGuard() { restore(); }
    SelectionGuard(const SelectionGuard&) = delete;
    SelectionGuard& operator=(const SelectionGuard&) = delete;

    void restore()
    {
        if (m_previous) selectObject(m_dc, m_previous);
        m_previous = 0;
    }

private:
    DeviceContext m_dc;
    DrawObject m_previous;
};

#if !defined(_WIN32)
// Pens, brushes and fonts of the software rasterizer that are made and not yet freed
// (stock objects aside), for leak checks. Windows has its own count, which Wine does
// not keep.
PLATFORM_API int64_t liveDrawObjects();
#endif

// A surface a host draws into: width x height pixels laid out as a top-down 32-bit DIB,
// bytes B, G, R, 0 per pixel, rows of width * 4 bytes. On Windows a memory DC with a DIB
// section selected.
struct Surface;
// nullptr for sizes below 1 or above 16384 on a side.
PLATFORM_API Surface* createSurface(int32_t width, int32_t height);
PLATFORM_API DeviceContext surfaceContext(const Surface* surface);
PLATFORM_API int32_t surfaceWidth(const Surface* surface);
PLATFORM_API int32_t surfaceHeight(const Surface* surface);
// The pixels after every drawing call made so far; nullptr for no surface.
PLATFORM_API const uint8_t* surfacePixels(Surface* surface);
PLATFORM_API void destroySurface(Surface* surface);
// Writes the surface as an 8-bit RGB PNG (no alpha: the fourth byte is always 0).
PLATFORM_API bool writeSurfacePng(Surface* surface, const char* path);

// Owns a surface for one scope.
class SurfaceOwner {
public:
    SurfaceOwner(int32_t width, int32_t height) : m_surface(createSurface(width, height)) {}
    ~SurfaceOwner() { destroySurface(m_surface); }
    SurfaceOwner(const SurfaceOwner&) = delete;
    SurfaceOwner& operator=(const SurfaceOwner&) = delete;

    Surface* get() const { return m_surface; }
    DeviceContext dc() const { return surfaceContext(m_surface); }
    int32_t width() const { return surfaceWidth(m_surface); }
    int32_t height() const { return surfaceHeight(m_surface); }
    const uint8_t* pixels() const { return surfacePixels(m_surface); }
    // The pixel at (x, y) as 0x00BBGGRR; kInvalidColour outside the surface.
    Colour pixel(int32_t x, int32_t y) const
    {
        const uint8_t* p = pixels();
        if (!p || x < 0 || y < 0 || x >= width() || y >= height()) return kInvalidColour;
        p += (static_cast<size_t>(y) * static_cast<size_t>(width()) + static_cast<size_t>(x)) * 4;
        return static_cast<Colour>(p[2]) | static_cast<Colour>(p[1]) << 8 | static_cast<Colour>(p[0]) << 16;
    }

private:
    Surface* m_surface;
};

}  // namespace platform
