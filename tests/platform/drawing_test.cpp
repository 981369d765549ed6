// The drawing interface of the platform library as a paint uses it: handles and
// selection, current-position rules, pattern continuation, text measurement, surfaces.
#include "platform/drawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace platform;

constexpr Colour kWhite = 0xFFFFFF;

struct Fixture {
    explicit Fixture(int32_t w = 64, int32_t h = 40) : surface(w, h)
    {
        const DrawObject brush = createSolidBrush(kWhite);
        fillRect(dc(), Rect{0, 0, w, h}, brush);
        deleteObject(brush);
    }
    DeviceContext dc() const { return surface.dc(); }
    std::vector<Colour> all() const
    {
        std::vector<Colour> out;
        for (int32_t y = 0; y < surface.height(); ++y)
            for (int32_t x = 0; x < surface.width(); ++x) out.push_back(surface.pixel(x, y));
        return out;
    }
    // Row y as text: '#' for `colour`, '.' for white, '?' otherwise.
    std::string row(int32_t y, int32_t from, int32_t to, Colour colour) const
    {
        std::string s;
        for (int32_t x = from; x < to; ++x) {
            const Colour c = surface.pixel(x, y);
            s += c == colour ? '#' : c == kWhite ? '.' : '?';
        }
        return s;
    }
    SurfaceOwner surface;
};

TEST(DrawingObjects, SelectAnswersThePreviousObjectOfTheSameKind)
{
    Fixture f;
    const DrawObject pen_a = createPen(kPenSolid, 1, 0), pen_b = createPen(kPenDot, 1, 0);
    const DrawObject brush = createSolidBrush(0x123456), font = createFont("Arial", -9);
    const DrawObject stock_pen = selectObject(f.dc(), pen_a);
    EXPECT_NE(stock_pen, 0u);
    EXPECT_EQ(selectObject(f.dc(), pen_b), pen_a);
    const DrawObject stock_brush = selectObject(f.dc(), brush);
    EXPECT_NE(stock_brush, 0u);
    EXPECT_NE(stock_brush, stock_pen);
    const DrawObject stock_font = selectObject(f.dc(), font);
    EXPECT_NE(stock_font, 0u);
    EXPECT_EQ(selectObject(f.dc(), stock_pen), pen_b);
    EXPECT_EQ(selectObject(f.dc(), stock_brush), brush);
    EXPECT_EQ(selectObject(f.dc(), stock_font), font);
    for (DrawObject o : {pen_a, pen_b, brush, font}) EXPECT_TRUE(deleteObject(o));
}

TEST(DrawingObjects, UnknownAndDeletedHandlesAreIgnored)
{
    Fixture f;
    const std::vector<Colour> before = f.all();
    const DrawObject brush = createSolidBrush(0x0000FF);
    const DrawObject pen = createPen(kPenSolid, 1, 0x0000FF);
    ASSERT_TRUE(deleteObject(brush));
    ASSERT_TRUE(deleteObject(pen));
    // Reuse of the freed slots must not revive the old handles.
    const DrawObject later_brush = createSolidBrush(0x00FF00), later_pen = createPen(kPenSolid, 1, 0x00FF00);
    EXPECT_NE(later_brush, brush);
    EXPECT_FALSE(deleteObject(brush));
    EXPECT_EQ(selectObject(f.dc(), pen), 0u);
    EXPECT_FALSE(fillRect(f.dc(), Rect{0, 0, 10, 10}, brush));
    const uintptr_t unknown[] = {0, 1, 12345, uintptr_t{0xFFFFFFFF}, ~uintptr_t{0}, later_brush | (uintptr_t{1} << 31)};
    for (uintptr_t h : unknown) {
        EXPECT_EQ(selectObject(f.dc(), h), 0u);
        EXPECT_FALSE(deleteObject(h));
        EXPECT_FALSE(fillRect(f.dc(), Rect{0, 0, 10, 10}, h));
        EXPECT_FALSE(fillRect(h, Rect{0, 0, 10, 10}, later_brush));
        EXPECT_FALSE(lineTo(h, 5, 5));
        EXPECT_FALSE(textOut(h, 0, 0, "x"));
        EXPECT_EQ(setTextColor(h, 0), kInvalidColour);
        EXPECT_EQ(setBkMode(h, kBackgroundTransparent), 0);
        Size s;
        EXPECT_FALSE(textExtent(h, "x", &s));
    }
    // An object handle is no device context, and a device context is no object.
    EXPECT_FALSE(lineTo(later_pen, 3, 3));
    EXPECT_EQ(selectObject(f.dc(), f.dc()), 0u);
    EXPECT_FALSE(deleteObject(f.dc()));
    EXPECT_EQ(f.all(), before);
    deleteObject(later_brush);
    deleteObject(later_pen);
}

// A paint request carries the device context in its 32-bit index, as a 32-bit HDC.
TEST(DrawingObjects, HandlesArePositive32BitNumbersThatStayDeadWhenTheirSlotIsReused)
{
    Fixture f;
    const int32_t index = static_cast<int32_t>(f.dc());
    EXPECT_GT(index, 0);
    EXPECT_EQ(static_cast<DeviceContext>(intptr_t{index}), f.dc());
    const DrawObject first = createPen(kPenSolid, 1, 0);
    ASSERT_TRUE(deleteObject(first));
    for (int reuse = 0; reuse < 2000; ++reuse) {
        const DrawObject pen = createPen(kPenSolid, 1, 0);
        ASSERT_NE(pen, 0u);
        ASSERT_LE(pen, uintptr_t{INT32_MAX});
        ASSERT_NE(pen, first) << reuse;
        EXPECT_TRUE(deleteObject(pen));
    }
    EXPECT_FALSE(deleteObject(first));
}

TEST(DrawingObjects, AContextOfADestroyedSurfaceIsIgnored)
{
    Surface* surface = createSurface(8, 8);
    ASSERT_NE(surface, nullptr);
    const DeviceContext dc = surfaceContext(surface);
    const DrawObject pen = createPen(kPenSolid, 1, 0);
    selectObject(dc, pen);
    destroySurface(surface);
    EXPECT_FALSE(moveTo(dc, 1, 1));
    EXPECT_FALSE(lineTo(dc, 5, 5));
    EXPECT_EQ(selectObject(dc, pen), 0u);
    EXPECT_TRUE(deleteObject(pen));  // released by the destroyed context
    EXPECT_FALSE(deleteObject(pen));
    EXPECT_EQ(createSurface(0, 5), nullptr);
    EXPECT_EQ(createSurface(5, -1), nullptr);
    EXPECT_EQ(createSurface(100000, 5), nullptr);
}

// gdi32 defers deleting a selected object (measured under Wine): it keeps drawing and is
// answered by the next select.
TEST(DrawingObjects, AnObjectDeletedWhileSelectedLivesUntilItIsDeselected)
{
    Fixture f;
    const DrawObject pen = createPen(kPenSolid, 1, 0x0000FF);
    const DrawObject previous = selectObject(f.dc(), pen);
    EXPECT_TRUE(deleteObject(pen));
    moveTo(f.dc(), 0, 0);
    lineTo(f.dc(), 3, 0);
    EXPECT_EQ(f.row(0, 0, 4, 0x0000FF), "###.");
    EXPECT_EQ(selectObject(f.dc(), previous), pen);
    EXPECT_EQ(selectObject(f.dc(), pen), 0u);
}

// The guards a paint uses: whichever way a scope ends, the context holds its earlier
// objects again and nothing made in the scope is left alive.
TEST(DrawingObjects, GuardsSelectTheEarlierObjectAgainBeforeTheirObjectIsDeleted)
{
    Fixture f;
    const DrawObject pen = createPen(kPenSolid, 1, 0x0000FF);
    const DrawObject font = createFont("Arial", -9);
    const DrawObject before_pen = selectObject(f.dc(), pen);
    const DrawObject before_font = selectObject(f.dc(), font);
    const int64_t live = liveDrawObjects();
    {
        DrawObjectOwner line(createPen(kPenDot, 1, 0xFF0000));
        DrawObjectOwner text(createFont("Arial", -8));
        EXPECT_EQ(liveDrawObjects(), live + 2);
        SelectionGuard pen_kept(f.dc(), line.get());
        SelectionGuard font_kept(f.dc(), text.get());
        moveTo(f.dc(), 0, 0);
        lineTo(f.dc(), 4, 0);
        EXPECT_EQ(f.row(0, 0, 5, 0xFF0000), "###..");  // the dotted pen was in use
        font_kept.restore();
        font_kept.restore();  // a second restore selects nothing
        EXPECT_EQ(selectObject(f.dc(), font), font);
    }
    EXPECT_EQ(liveDrawObjects(), live);
    EXPECT_EQ(selectObject(f.dc(), before_pen), pen);
    EXPECT_EQ(selectObject(f.dc(), before_font), font);
    // An object deleted while selected is alive until it is selected out.
    DrawObjectOwner held(createPen(kPenSolid, 1, 0));
    const DrawObject stock = selectObject(f.dc(), held.get());
    held.reset();
    EXPECT_EQ(liveDrawObjects(), live + 1);
    selectObject(f.dc(), stock);
    EXPECT_EQ(liveDrawObjects(), live);
    deleteObject(pen);
    deleteObject(font);
    EXPECT_EQ(liveDrawObjects(), live - 2);
}

TEST(DrawingLines, CurrentPositionFollowsLineToButNotPolyline)
{
    Fixture f;
    Point previous{-1, -1};
    EXPECT_TRUE(moveTo(f.dc(), 3, 4, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    const DrawObject pen = createPen(kPenSolid, 1, 0);
    const DrawObject old = selectObject(f.dc(), pen);
    EXPECT_TRUE(lineTo(f.dc(), 9, 4));
    const Point points[3] = {{20, 20}, {30, 20}, {30, 25}};
    EXPECT_TRUE(polyline(f.dc(), points, 3));
    EXPECT_TRUE(moveTo(f.dc(), 0, 0, &previous));
    EXPECT_EQ(previous.x, 9);
    EXPECT_EQ(previous.y, 4);
    EXPECT_EQ(f.row(4, 2, 11, 0), ".######..");
    EXPECT_EQ(f.row(20, 19, 32, 0), ".###########.");
    EXPECT_EQ(f.surface.pixel(30, 25), kWhite);  // the polyline's last point is not drawn
    EXPECT_EQ(f.surface.pixel(30, 24), 0u);
    EXPECT_FALSE(polyline(f.dc(), points, 1));
    EXPECT_FALSE(polyline(f.dc(), nullptr, 3));
    selectObject(f.dc(), old);
    deleteObject(pen);
}

// Measured with gdi32 under Wine: a polyline's pattern runs on across its corners; every
// LineTo starts it afresh.
TEST(DrawingLines, PatternRunsOnAlongAPolylineAndRestartsWithEachLineTo)
{
    Fixture f;
    const DrawObject pen = createPen(kPenDot, 1, 0);
    const DrawObject old = selectObject(f.dc(), pen);
    setBkMode(f.dc(), kBackgroundTransparent);
    const Point path[3] = {{0, 2}, {5, 2}, {5, 3}};
    polyline(f.dc(), path, 3);
    moveTo(f.dc(), 0, 10);
    lineTo(f.dc(), 5, 10);
    lineTo(f.dc(), 25, 10);
    // The same two segments as one polyline.
    const Point turning[3] = {{0, 20}, {5, 20}, {25, 20}};
    polyline(f.dc(), turning, 3);
    EXPECT_EQ(f.row(2, 0, 6, 0), "###...");
    EXPECT_EQ(f.row(10, 0, 25, 0), "###..###...###...###...##");
    EXPECT_EQ(f.row(20, 0, 25, 0), "###...###...###...###...#");
    selectObject(f.dc(), old);
    deleteObject(pen);
}

TEST(DrawingLines, OpaqueModeFillsPatternGapsWithTheBackgroundColour)
{
    Fixture f;
    const DrawObject pen = createPen(kPenDashDot, 1, 0);
    const DrawObject old = selectObject(f.dc(), pen);
    EXPECT_EQ(setBkMode(f.dc(), kBackgroundOpaque), kBackgroundOpaque);  // a new context is opaque
    EXPECT_EQ(setBkColor(f.dc(), 0x00FF00), kWhite);
    moveTo(f.dc(), 0, 1);
    lineTo(f.dc(), 26, 1);
    EXPECT_EQ(f.row(1, 0, 27, 0).substr(0, 9), "#########");
    EXPECT_EQ(f.surface.pixel(9, 1), 0x00FF00u);
    EXPECT_EQ(f.surface.pixel(20, 1), 0x00FF00u);
    EXPECT_EQ(setBkMode(f.dc(), kBackgroundTransparent), kBackgroundOpaque);
    moveTo(f.dc(), 0, 3);
    lineTo(f.dc(), 26, 3);
    EXPECT_EQ(f.row(3, 0, 27, 0), "#########......###......##.");
    EXPECT_EQ(setBkMode(f.dc(), 7), 0);  // no such mode
    selectObject(f.dc(), old);
    deleteObject(pen);
}

TEST(DrawingText, ExtentIsTheAdvanceOfTheDrawnGlyphs)
{
    const std::string texts[] = {"STAGES: 8  SUS: -", "LVL= 0.0  SEG= 100 ms  ENV= 800 ms", " 10", "TATA"};
    for (int32_t height : {-8, -9, -14}) {
        const DrawObject font = createFont("Arial", height);
        for (const std::string& text : texts) {
            Fixture one(240, 24), split(240, 24);
            std::vector<DrawObject> previous;
            for (Fixture* f : {&one, &split}) {
                previous.push_back(selectObject(f->dc(), font));
                setBkMode(f->dc(), kBackgroundTransparent);
            }
            ASSERT_TRUE(textOut(one.dc(), 3, 2, text));
            // The same text two characters at a time, each piece where the extent of the
            // one before it ends.
            int32_t x = 3;
            for (size_t cut = 0; cut < text.size(); cut += 2) {
                const std::string piece = text.substr(cut, 2);
                ASSERT_TRUE(textOut(split.dc(), x, 2, piece));
                Size s;
                ASSERT_TRUE(textExtent(split.dc(), piece, &s));
                x += s.cx;
            }
            Size whole;
            ASSERT_TRUE(textExtent(one.dc(), text, &whole));
            EXPECT_EQ(whole.cx, x - 3) << text;
            EXPECT_EQ(one.all(), split.all()) << text << " at " << height;
            EXPECT_NE(one.all(), Fixture(240, 24).all()) << "nothing drawn";
            selectObject(one.dc(), previous[0]);
            selectObject(split.dc(), previous[1]);
        }
        deleteObject(font);
    }
}

// Extents and cell heights measured with gdi32 under Wine on the same face.
TEST(DrawingText, ExtentsAndCellHeightsMatchTheMeasuredOnes)
{
    struct Case {
        int32_t height;
        const char* text;
        int32_t cx, cy;
    };
    const Case cases[] = {
        {-8, "STAGES: 8  SUS: -", 66, 9},  {-8, "LVL= 0.0  SEG= 100 ms  ENV= 800 ms", 134, 9},
        {-8, "  0", 8, 9},                 {-8, "10", 8, 9},
        {-9, "STAGES: 8  SUS: -", 82, 10}, {-9, "LVL= 0.0  SEG= 100 ms  ENV= 800 ms", 165, 10},
        {-9, "  0", 11, 10},               {-9, "0123456789", 50, 10},
        {-9, "W", 9, 10},                  {-9, "", 0, 10},
    };
    Fixture f;
    for (const Case& c : cases) {
        const DrawObject font = createFont("Arial", c.height);
        const DrawObject old = selectObject(f.dc(), font);
        Size s;
        ASSERT_TRUE(textExtent(f.dc(), c.text, &s));
        EXPECT_EQ(s.cx, c.cx) << c.text << " at " << c.height;
        EXPECT_EQ(s.cy, c.cy) << c.text << " at " << c.height;
        selectObject(f.dc(), old);
        deleteObject(font);
    }
}

TEST(DrawingText, TextOutsideTheSurfaceIsClippedWithoutHarm)
{
    Fixture f(20, 10);
    const DrawObject font = createFont("Arial", -9);
    const DrawObject old = selectObject(f.dc(), font);
    constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const int32_t positions[][2] = {{-5, -3}, {15, 6}, {lo, lo}, {hi, hi}, {lo, 2}, {2, hi}, {-30, 2}};
    std::string all_bytes;
    for (int c = 1; c < 256; ++c) all_bytes += static_cast<char>(c);
    for (const auto& p : positions) {
        EXPECT_TRUE(textOut(f.dc(), p[0], p[1], "SEG= 100 ms"));
        EXPECT_TRUE(textOut(f.dc(), p[0], p[1], all_bytes));
    }
    setBkMode(f.dc(), kBackgroundOpaque);
    EXPECT_TRUE(textOut(f.dc(), hi - 3, 2, all_bytes));
    EXPECT_TRUE(textOut(f.dc(), 2, 2, std::string_view("A\0B", 3)));
    selectObject(f.dc(), old);
    deleteObject(font);
    // Huge and zero heights are answered with some size, never a failure.
    for (int32_t height : {lo, hi, 0, -1, 1}) {
        const DrawObject odd = createFont("Arial", height);
        const DrawObject prev = selectObject(f.dc(), odd);
        Size s;
        EXPECT_TRUE(textExtent(f.dc(), "Ag", &s));
        EXPECT_TRUE(textOut(f.dc(), 0, 0, "Ag"));
        selectObject(f.dc(), prev);
        deleteObject(odd);
    }
}

TEST(DrawingSurface, PixelsAreATopDownDibOfBlueGreenRedZero)
{
    SurfaceOwner s(3, 2);
    const DrawObject brush = createSolidBrush(0x00332211);  // red 0x11, green 0x22, blue 0x33
    fillRect(s.dc(), Rect{1, 1, 2, 2}, brush);
    deleteObject(brush);
    const uint8_t* p = s.pixels();
    const size_t at = (1 * 3 + 1) * 4;
    EXPECT_EQ(p[at + 0], 0x33);
    EXPECT_EQ(p[at + 1], 0x22);
    EXPECT_EQ(p[at + 2], 0x11);
    EXPECT_EQ(p[at + 3], 0x00);
    EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0);  // a new surface is black
}

// A colour value with a high byte is drawn as gdi32 draws it (measured under Wine on a
// 32-bit DIB): bit 24 indexes the default palette by the low word, 0x10FF.... indexes a
// colour table the surface lacks, any other high byte is ignored. Brushes, pens, the
// background of opaque gaps and text all read it so, and the setters answer it back
// as it was given.
TEST(DrawingColours, AHighByteIsReadAsGdi32ReadsIt)
{
    struct Case {
        Colour given, drawn;
    };
    const Case cases[] = {
        {0x00123456, 0x123456}, {0x01000002, 0x008000}, {0x01000007, 0xC0C0C0}, {0x01000009, 0xF0CAA6},
        {0x01000013, 0xFFFFFF}, {0x01000014, 0x000000}, {0x01120005, 0x800080}, {0x0100FFFF, 0x000000},
        {0xFFFFFFFF, 0x000000}, {0x81000002, 0x008000}, {0x7F123456, 0x000000}, {0x02123456, 0x123456},
        {0x04123456, 0x123456}, {0x80123456, 0x123456}, {0xFEFFFFFF, 0xFFFFFF}, {0x10FF0013, 0x000000},
        {0x10FFFFFF, 0x000000}, {0x10FE0001, 0xFE0001}, {0x30FF0001, 0xFF0001}, {0x11FF0001, 0x000080},
    };
    constexpr Colour kGround = 0x0A0B0C;  // none of the drawn colours
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.given);
        SurfaceOwner s(40, 24);
        const DeviceContext dc = s.dc();
        const DrawObject ground = createSolidBrush(kGround);
        fillRect(dc, Rect{0, 0, 40, 24}, ground);
        deleteObject(ground);

        const DrawObject brush = createSolidBrush(c.given);
        fillRect(dc, Rect{0, 0, 4, 4}, brush);
        deleteObject(brush);
        EXPECT_EQ(s.pixel(2, 2), c.drawn) << "brush";

        const DrawObject pen = createPen(kPenSolid, 1, c.given);
        const DrawObject old_pen = selectObject(dc, pen);
        moveTo(dc, 5, 1);
        lineTo(dc, 15, 1);
        EXPECT_EQ(s.pixel(10, 1), c.drawn) << "pen";

        // A black dotted pen, three on and three off, its gaps in the background colour.
        const DrawObject dots = createPen(kPenDot, 1, 0x000000);
        selectObject(dc, dots);
        deleteObject(pen);
        setBkMode(dc, kBackgroundOpaque);
        EXPECT_EQ(setBkColor(dc, c.given), kWhite);
        EXPECT_EQ(setBkColor(dc, c.given), c.given);
        moveTo(dc, 5, 3);
        lineTo(dc, 15, 3);
        EXPECT_EQ(s.pixel(5, 3), 0x000000u);
        EXPECT_EQ(s.pixel(8, 3), c.drawn) << "gap";
        selectObject(dc, old_pen);
        deleteObject(dots);

        // A tall "I" has pixels of full ink, which are the text colour exactly.
        EXPECT_EQ(setTextColor(dc, c.given), 0x000000u);
        EXPECT_EQ(setTextColor(dc, c.given), c.given);
        const DrawObject font = createFont("Arial", -30);
        const DrawObject old_font = selectObject(dc, font);
        setBkMode(dc, kBackgroundTransparent);
        textOut(dc, 18, -6, "I");
        selectObject(dc, old_font);
        deleteObject(font);
        int inked = 0;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 16; x < 40; ++x) inked += s.pixel(x, y) == c.drawn;
        EXPECT_GT(inked, 10) << "text";
    }
}

TEST(DrawingGeometry, PtInRectIncludesLeftAndTopOnly)
{
    const Rect r{2, 3, 6, 8};
    struct Case {
        int32_t x, y;
        bool inside;
    };
    const Case cases[] = {{2, 3, true}, {5, 7, true}, {6, 3, false}, {2, 8, false}, {1, 4, false}, {3, 2, false}};
    for (const Case& c : cases) EXPECT_EQ(ptInRect(r, Point{c.x, c.y}), c.inside) << c.x << "," << c.y;
    EXPECT_FALSE(ptInRect(Rect{5, 5, 2, 2}, Point{3, 3}));
}

}  // namespace
