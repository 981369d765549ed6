// Draws a fixed table of scenes through the drawing interface and writes each as
// NAME.png, with NAME.txt listing its text boxes (position and measured extent), and
// scenes.txt naming them all. Built for both targets, so that the software rasterizer
// can be compared with the system's own drawing.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/drawing.h"

namespace {

using namespace platform;

struct TextBox {
    int32_t x, y;
    Size extent;
};

struct Scene {
    const char* name;
    int32_t width, height;
    Colour background;
    void (*draw)(DeviceContext dc, std::vector<TextBox>& texts);
};

// A small fixed generator, so both targets draw the same "random" lines.
struct Lcg {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int32_t in(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(next() % static_cast<uint32_t>(hi - lo + 1)); }
};

void line(DeviceContext dc, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    moveTo(dc, x0, y0);
    lineTo(dc, x1, y1);
}

// Runs `body` with a pen selected, then restores the previous pen and deletes it.
template <typename Body>
void withPen(DeviceContext dc, int32_t style, Colour colour, Body body)
{
    const DrawObject pen = createPen(style, 1, colour);
    const DrawObject previous = selectObject(dc, pen);
    body();
    selectObject(dc, previous);
    deleteObject(pen);
}

// Each cell holds one line from its centre: every octant, the diagonals, the axes and
// the slopes whose exact position falls halfway between two pixels.
void octants(DeviceContext dc, std::vector<TextBox>&)
{
    static const int32_t vectors[][2] = {{9, 0}, {9, 1}, {8, 2}, {8, 4}, {6, 2}, {6, 3}, {9, 3}, {7, 7},
                                         {4, 1}, {4, 3}, {6, 4}, {5, 2}, {9, 6}, {8, 6}, {2, 1}, {3, 1}};
    int cell = 0;
    for (const auto& v : vectors) {
        for (int flip = 0; flip < 8; ++flip) {
            int32_t dx = v[0], dy = v[1];
            if (flip & 1) std::swap(dx, dy);
            if (flip & 2) dx = -dx;
            if (flip & 4) dy = -dy;
            const int32_t cx = (cell % 16) * 20 + 10, cy = (cell / 16) * 20 + 10;
            withPen(dc, kPenSolid, 0x000000, [&] { line(dc, cx, cy, cx + dx, cy + dy); });
            ++cell;
        }
    }
}

void randomLines(DeviceContext dc, std::vector<TextBox>&)
{
    Lcg rng{12345};
    for (int i = 0; i < 300; ++i) {
        const Colour colour = rng.next() & 0xFFFFFF;
        const int32_t x0 = rng.in(-30, 130), y0 = rng.in(-30, 130), x1 = rng.in(-30, 130), y1 = rng.in(-30, 130);
        withPen(dc, kPenSolid, colour, [&] { line(dc, x0, y0, x1, y1); });
    }
}

// Long lines entering and leaving at every edge and corner. Wine's own line code goes
// wrong once a line is much longer than 2^28 pixels with a small slope (its arithmetic
// overflows), so the lines compared here stay within what it draws right; the native
// tests take the rasterizer through the whole int32 range.
void clipped(DeviceContext dc, std::vector<TextBox>&)
{
    static const int32_t lines[][4] = {
        {-100000000, 17, 100000000, 43},       {-100000000, 59, 100000000, 0},     {37, -100000000, 11, 100000000},
        {-1070000000, -1070000000, 60, 40},    {5, 5, 1070000000, 1070000000},      {70, 3, -1070000000, 9},
        {3, -100000000, 70, 100000000},        {-1000000000, 500000000, 79, 0},    {-300000000, -100000000, 300000000, 100000000},
        {123456789, -987654321, -23456789, 987654321}, {-5, -1, 85, 61},           {-40, 70, 120, -10},
        {0, 0, 80, 0}, {0, 59, 80, 59}, {0, 0, 0, 60}, {79, 0, 79, 60}, {-1, 0, -1, 60}, {0, 60, 80, 60},
        {100, 30, -20, 30}, {40, 100, 40, -20}, {79, 59, -1, -1}, {80, 60, 0, 0}, {-10, 30, 40, -20},
    };
    Colour colour = 0x2040C0;
    for (const auto& l : lines) {
        withPen(dc, kPenSolid, colour, [&] { line(dc, l[0], l[1], l[2], l[3]); });
        colour = (colour * 2654435761u + 0x101) & 0xFFFFFF;
    }
}

void styled(DeviceContext dc, std::vector<TextBox>&)
{
    const Point zigzag[9] = {{4, 4}, {40, 4}, {40, 30}, {10, 30}, {60, 56}, {90, 10}, {91, 50}, {120, 50}, {121, 4}};
    const int32_t styles[2] = {kPenDot, kPenDashDot};
    for (int s = 0; s < 2; ++s) {
        const int32_t oy = s * 64;
        withPen(dc, styles[s], 0x0000C0, [&] {
            // Transparent gaps: a 9-point polyline and the same path as a LineTo chain.
            setBkMode(dc, kBackgroundTransparent);
            Point shifted[9];
            for (int i = 0; i < 9; ++i) shifted[i] = Point{zigzag[i].x, zigzag[i].y + oy};
            polyline(dc, shifted, 9);
            moveTo(dc, zigzag[0].x + 130, zigzag[0].y + oy);
            for (int i = 1; i < 9; ++i) lineTo(dc, zigzag[i].x + 130, zigzag[i].y + oy);
            // Opaque gaps in the background colour, and a pattern entering from off the surface.
            setBkMode(dc, kBackgroundOpaque);
            setBkColor(dc, 0x60E060);
            line(dc, 4, oy + 60, 250, oy + 62);
            line(dc, -1000003, oy + 40, 255, oy + 40);
            line(dc, 258, oy - 1000, 258, oy + 63);
            setBkMode(dc, kBackgroundTransparent);
        });
    }
}

void fills(DeviceContext dc, std::vector<TextBox>&)
{
    static const int32_t rects[][4] = {
        {2, 2, 10, 6},     {12, 2, 13, 3},   {20, 2, 20, 9},     {30, 8, 22, 2},    {-5, 10, 4, 20},
        {56, -3, 70, 5},   {60, 40, 80, 60}, {-2147483647 - 1, 28, 2147483647, 30}, {40, -2147483647 - 1, 42, 2147483647},
        {15, 45, 5, 35},   {70, 20, 60, 20}, {100, 100, 200, 200}, {-100, -100, -1, -1},
    };
    Colour colour = 0xC08040;
    for (const auto& r : rects) {
        const DrawObject brush = createSolidBrush(colour);
        fillRect(dc, Rect{r[0], r[1], r[2], r[3]}, brush);
        deleteObject(brush);
        colour = (colour * 2654435761u + 0x10101) & 0xFFFFFF;
    }
}

void textLines(DeviceContext dc, std::vector<TextBox>& texts, int32_t height)
{
    static const char* lines[] = {"STAGES: 8  SUS: -", "LVL= 0.0  SEG= 100 ms  ENV= 800 ms", "  0", "  2", "  4",
                                  "  6", "  8", " 10", "LVL=10.0  SEG=1234.56 ms  ENV=9999 ms", "STAGES: !  SUS: 7"};
    const DrawObject font = createFont("Arial", height);
    const DrawObject previous = selectObject(dc, font);
    setTextColor(dc, 0x102030);
    setBkMode(dc, kBackgroundTransparent);
    setTextAlign(dc, kTextAlignLeftTop);
    int32_t y = 3;
    for (const char* text : lines) {
        const std::string_view s(text);
        Size extent;
        textExtent(dc, s, &extent);
        textOut(dc, 4, y, s);
        texts.push_back(TextBox{4, y, extent});
        y += 14;
    }
    // An opaque cell shows where the cell lies.
    setBkMode(dc, kBackgroundOpaque);
    setBkColor(dc, 0xFFFFFF);
    Size extent;
    textExtent(dc, "SEG", &extent);
    textOut(dc, 4, y, "SEG");
    texts.push_back(TextBox{4, y, extent});
    selectObject(dc, previous);
    deleteObject(font);
}

void text8(DeviceContext dc, std::vector<TextBox>& texts) { textLines(dc, texts, -8); }
void text9(DeviceContext dc, std::vector<TextBox>& texts) { textLines(dc, texts, -9); }

// The calls of one editor paint, in its order.
void paintLike(DeviceContext dc, std::vector<TextBox>& texts)
{
    const int32_t W = 200, H = 100;
    const DrawObject brush = createSolidBrush(0x303030);
    fillRect(dc, Rect{0, 0, W + 1, H + 1}, brush);
    deleteObject(brush);
    withPen(dc, kPenSolid, 0xE0E0E0, [&] {
        line(dc, 0, H, W, H);
        line(dc, 1, 0, 1, H);
        for (int i = 0; i <= 20; i += 2) line(dc, 10 * i + 1, H - (i % 20 == 0 ? 6 : 3), 10 * i + 1, H);
        for (int i = 0; i <= 20; i += 2) line(dc, 1, H - i * H / 20, 1 + (i % 5 == 0 ? 6 : 3), H - i * H / 20);
    });
    const DrawObject line_pen = createPen(kPenSolid, 1, 0x00C0FF);
    const DrawObject hold_pen = createPen(kPenDashDot, 1, 0xFF8000);
    const DrawObject tail_pen = createPen(kPenDot, 1, 0x8080FF);
    const DrawObject previous = selectObject(dc, line_pen);
    moveTo(dc, 0, 90);
    lineTo(dc, 20, 10);
    lineTo(dc, 50, 40);
    selectObject(dc, hold_pen);
    lineTo(dc, 110, 40);
    selectObject(dc, line_pen);
    lineTo(dc, 150, 90);
    selectObject(dc, tail_pen);
    lineTo(dc, 150, H);
    deleteObject(hold_pen);
    deleteObject(line_pen);
    const DrawObject marker_pen = createPen(kPenSolid, 1, 0xFF8000);
    selectObject(dc, marker_pen);
    deleteObject(tail_pen);
    const Point nodes[] = {{0, 90}, {20, 10}, {50, 40}, {150, 90}};
    for (const Point& n : nodes) {
        const Point square[5] = {{n.x - 3, n.y - 3}, {n.x + 2, n.y - 3}, {n.x + 2, n.y + 2}, {n.x - 3, n.y + 2},
                                 {n.x - 3, n.y - 3}};
        polyline(dc, square, 5);
    }
    const DrawObject font = createFont("Arial", -9);
    const DrawObject previous_font = selectObject(dc, font);
    setTextColor(dc, 0xE0E0E0);
    setBkMode(dc, kBackgroundTransparent);
    Size extent;
    textExtent(dc, "STAGES: 4  SUS: 2", &extent);
    textOut(dc, 20, H - 14, "STAGES: 4  SUS: 2");
    texts.push_back(TextBox{20, H - 14, extent});
    selectObject(dc, previous_font);
    deleteObject(font);
    selectObject(dc, previous);
    deleteObject(marker_pen);
}

// Colour values with a high byte, as a host's colour pin may hold them: palette
// indices (bit 24), colour-table indices (0x10FF....), other high bytes, -1. Each row
// fills a cell with a brush of the colour, draws a solid line in it, a black dotted
// line whose opaque gaps take it as the background colour, and a text in it.
void highByteColours(DeviceContext dc, std::vector<TextBox>& texts)
{
    static const Colour colours[] = {0x01000002, 0x01000009, 0x01000013, 0x01000014, 0x0100FFFF, 0x01120005,
                                     0xFFFFFFFF, 0x81000002, 0x7F123456, 0x02123456, 0x04123456, 0x80C08040,
                                     0xFE40C080, 0x10FF0013, 0x10FE0080, 0x11FF0001, 0x30FF0001};
    const DrawObject font = createFont("Arial", -9);
    const DrawObject previous_font = selectObject(dc, font);
    setTextAlign(dc, kTextAlignLeftTop);
    int32_t y = 2;
    for (const Colour colour : colours) {
        const DrawObject brush = createSolidBrush(colour);
        fillRect(dc, Rect{2, y, 12, y + 8}, brush);
        deleteObject(brush);
        withPen(dc, kPenSolid, colour, [&] { line(dc, 14, y + 1, 60, y + 6); });
        withPen(dc, kPenDot, 0x000000, [&] {
            setBkMode(dc, kBackgroundOpaque);
            setBkColor(dc, colour);
            line(dc, 62, y + 4, 110, y + 4);
        });
        setBkMode(dc, kBackgroundTransparent);
        setTextColor(dc, colour);
        Size extent;
        textExtent(dc, "Node", &extent);
        textOut(dc, 114, y, "Node");
        texts.push_back(TextBox{114, y, extent});
        y += 10;
    }
    selectObject(dc, previous_font);
    deleteObject(font);
}

const Scene kScenes[] = {
    {"octants", 320, 160, 0xFFFFFF, octants}, {"random_lines", 100, 100, 0xFFFFFF, randomLines},
    {"clipped", 80, 60, 0xFFFFFF, clipped},   {"styled", 260, 128, 0xFFFFFF, styled},
    {"fills", 80, 60, 0xFFFFFF, fills},       {"text8", 200, 160, 0xC0F0F0, text8},
    {"text9", 200, 160, 0xC0F0F0, text9},     {"paint", 200, 100, 0x000000, paintLike},
    {"high_byte_colours", 140, 174, 0xE0E0E0, highByteColours},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_probe OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    FILE* list = std::fopen((dir + "/scenes.txt").c_str(), "w");
    if (!list) {
        std::fprintf(stderr, "draw_probe: cannot write into %s\n", dir.c_str());
        return 1;
    }
    int failures = 0;
    for (const Scene& scene : kScenes) {
        SurfaceOwner surface(scene.width, scene.height);
        const DrawObject brush = createSolidBrush(scene.background);
        fillRect(surface.dc(), Rect{0, 0, scene.width, scene.height}, brush);
        deleteObject(brush);
        std::vector<TextBox> texts;
        scene.draw(surface.dc(), texts);
        const std::string base = dir + "/" + scene.name;
        if (!writeSurfacePng(surface.get(), (base + ".png").c_str())) ++failures;
        FILE* info = std::fopen((base + ".txt").c_str(), "w");
        if (!info) {
            ++failures;
            continue;
        }
        std::fprintf(info, "background %u\n", static_cast<unsigned>(scene.background));
        for (const TextBox& t : texts)
            std::fprintf(info, "text %d %d %d %d\n", static_cast<int>(t.x), static_cast<int>(t.y),
                         static_cast<int>(t.extent.cx), static_cast<int>(t.extent.cy));
        std::fclose(info);
        std::fprintf(list, "%s\n", scene.name);
    }
    std::fclose(list);
    if (failures) std::fprintf(stderr, "draw_probe: %d files not written\n", failures);
    return failures ? 1 : 0;
}
