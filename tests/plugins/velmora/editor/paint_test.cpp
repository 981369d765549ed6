// The editor's picture as a host sees it: painted through the library's paint request on
// a surface of the window's size, natively by the software rasterizer and under Wine by
// the DLL with gdi32. Pixels are read back and compared with the geometry worked out by
// hand for small fixtures.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/drawing.h"

namespace {

using platform::Colour;
using platform::SurfaceOwner;

constexpr Colour kBkgd = 0x202020, kLine = 0x0000FF, kNode = 0xFF0000, kText = 0x00FF00;
// The background moved 60 steps up per channel, as it is darker than the line colour.
constexpr Colour kTail = 0x5C5C5C;

// Nodes every 10 time units, alternately at level 2 (y 80) and level 8 (y 20). At width
// 400 and zoom 0.5 a time unit is 2 pixels, so node k lies at (20 k, 80 or 20), each
// segment is steep and crosses row 50 at its middle column 20 k + 10, and the sustain gap
// is 120 pixels.
constexpr char kZigzag[] = "(0.0,2.0)(1.0,8.0)(2.0,2.0)(3.0,8.0)(4.0,2.0)(5.0,8.0)(6.0,2.0)(7.0,8.0)(8.0,2.0)";
constexpr int32_t kGap = 120;
// The initial nodes: all at level 0, drawn on row H just below the area.
constexpr char kFlat[] = "(0.0,0.0)(1.0,0.0)(2.0,0.0)(3.0,0.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)";
int32_t nodeY(int k) { return k % 2 == 0 ? 80 : 20; }

char legend(Colour c)
{
    switch (c) {
    case kBkgd: return '.';
    case kLine: return 'L';
    case kNode: return 'N';
    case kText: return 'T';
    case kTail: return 't';
    case modhost::kPanelColour: return 'P';
    default: return '?';
    }
}

std::string rowOf(const SurfaceOwner& s, int32_t y, int32_t from, int32_t to)
{
    std::string out;
    for (int32_t x = from; x < to; ++x) out += legend(s.pixel(x, y));
    return out;
}

std::string columnOf(const SurfaceOwner& s, int32_t x, int32_t from, int32_t to)
{
    std::string out;
    for (int32_t y = from; y < to; ++y) out += legend(s.pixel(x, y));
    return out;
}

// `pattern` (on/off per pixel, '#' on) written out from phase 0 over n pixels.
std::string styled(const char* pattern, size_t n, char on, char off)
{
    const std::string p(pattern);
    std::string out;
    for (size_t i = 0; i < n; ++i) out += p[i % p.size()] == '#' ? on : off;
    return out;
}
// The cosmetic patterns of gdi32: dash-dot 9 on, 6 off, 3 on, 6 off; dotted 3 on, 3 off.
constexpr char kDashDot[] = "#########......###......";
constexpr char kDotted[] = "###...";

class EditorPaint : public EditorHost {
protected:
    // A new patch of the zigzag nodes in the test colours, then `settings` (gestures).
    void startView(const std::vector<std::string>& settings, int32_t width = 400, int32_t height = 100,
                   const char* nodes = kZigzag)
    {
        start(false, {{"nodes", nodes}}, 44100.0f, width, height);
        for (const char* colour : {"set Line RGB=255", "set Node RGB=16711680", "set Text RGB=65280",
                                   "set Bkgd RGB=2105376", "set Horiz Zoom=0.5"})
            gesture(colour);
        for (const std::string& s : settings) gesture(s);
    }

    std::unique_ptr<SurfaceOwner> painted()
    {
        auto surface = editor->paintPicture();
        EXPECT_TRUE(surface);
        return surface;
    }

    // The editor draws exactly `text` with its cell's corner at (x, y) in the status font
    // and text colour, and nothing else within `area`: the same state is painted again,
    // `area` covered in the background colour and the text drawn there by the test; the
    // two pictures must be equal. A negative x centres the text as the readout is.
    void expectText(const std::string& text, int32_t x, int32_t y, platform::Rect area, int32_t height = -9)
    {
        const auto editors = painted();
        const auto own = painted();
        ASSERT_TRUE(editors && own);
        const platform::DeviceContext dc = own->dc();
        const platform::DrawObjectOwner cover(platform::createSolidBrush(kBkgd));
        platform::fillRect(dc, area, cover.get());
        const platform::DrawObjectOwner font(platform::createFont("Arial", height));
        platform::SelectionGuard selected(dc, font.get());
        platform::setTextColor(dc, kText);
        platform::setBkMode(dc, platform::kBackgroundTransparent);
        if (x < 0) {
            platform::Size extent;
            ASSERT_TRUE(platform::textExtent(dc, text, &extent));
            x = (editor->window().width - extent.cx) / 2;  // centred in the drawing area
        }
        platform::textOut(dc, x, y, text);
        int differing = 0;
        for (int32_t py = 0; py < own->height(); ++py)
            for (int32_t px = 0; px < own->width(); ++px)
                differing += editors->pixel(px, py) != own->pixel(px, py);
        EXPECT_EQ(differing, 0) << "\"" << text << "\" at (" << x << ", " << y << ")";
    }
};

TEST_F(EditorPaint, TheBackgroundCoversTheAreaUnlessItsColourIsNegative)
{
    startView({});
    auto surface = painted();
    EXPECT_EQ(surface->pixel(399, 0), kBkgd);
    EXPECT_EQ(surface->pixel(300, 99), kBkgd);
    gesture("set Bkgd RGB=2147483648");  // 0x80000000
    surface = painted();
    EXPECT_EQ(surface->pixel(399, 0), modhost::kPanelColour);
    EXPECT_EQ(surface->pixel(300, 99), modhost::kPanelColour);
    EXPECT_EQ(surface->pixel(1, 50), kText);  // the grid is drawn all the same
}

TEST_F(EditorPaint, AxesAndLevelTicksInTheTextColour)
{
    startView({}, 400, 100, kFlat);
    const auto s = painted();
    // The level axis is column 1 from the top down (node 0's marker covers rows 96 on);
    // the time axis lies on row H, just below the area.
    EXPECT_EQ(columnOf(*s, 1, 0, 96), std::string(96, 'T'));
    // Level ticks every 10 units, 6 pixels long at levels 0, 5 and 10 (rows 100, 50, 0).
    EXPECT_EQ(rowOf(*s, 50, 0, 9), ".TTTTTT..");
    EXPECT_EQ(rowOf(*s, 90, 0, 9), ".TTT.....");
    EXPECT_EQ(rowOf(*s, 89, 0, 9), ".T.......");
}

TEST_F(EditorPaint, TimeTicksEveryTenUnitsAndOnlySecondsBelowZoomOneTenth)
{
    struct Case {
        const char* zoom;
        int32_t short_tick;   // a column with a 3-pixel tick, or -1 for none
        int32_t second_tick;  // a column with a 6-pixel tick
        int32_t empty;        // a column with no tick
    };
    // d = 0.1 i (0.5 W z): at zoom 0.5 ticks fall every 20 columns from 1 and the first
    // second's tick at 201; at 0.1 every 4 from 1, seconds every 40; at 0.05 seconds only,
    // every 20. The columns lie right of the status line.
    const Case cases[] = {{"0.5", 141, 201, 131}, {"0.1", 125, 161, 123}, {"0.05", -1, 141, 131}};
    for (const Case& c : cases) {
        startView({std::string("set Horiz Zoom=") + c.zoom, "set Amp/Mod=1"});
        const auto s = painted();
        if (c.short_tick >= 0) {
            EXPECT_EQ(columnOf(*s, c.short_tick, 92, 100), ".....TTT") << c.zoom;
        }
        EXPECT_EQ(columnOf(*s, c.second_tick, 92, 100), "..TTTTTT") << c.zoom;
        EXPECT_EQ(columnOf(*s, c.empty, 92, 100), "........") << c.zoom;
        if (c.short_tick < 0) {
            EXPECT_EQ(columnOf(*s, 123, 92, 100), "........") << c.zoom;
        }
    }
}

TEST_F(EditorPaint, AWindowFarWiderThanItsSurfaceGetsItsTicksInEveryColumnTheSurfaceShows)
{
    // The widest window a host can claim, at a zoom that puts a second's tick on every
    // one of its two billion columns: the ticks the surface shows are all there, and the
    // paint walks those columns alone.
    startView({"set Horiz Zoom=4.66e-10", "set Amp/Mod=1"});
    editor->setWindowSize(INT_MAX, 64);
    SurfaceOwner surface(64, 64);
    modhost::preparePanel(surface);
    editor->paint(surface.dc());
    // Rows 58 to 63 are the ticks' (H - 6 to H - 1), below the status line; left of
    // column 8 the level ticks and the markers of the nodes, all at time 0 at this zoom,
    // share them.
    for (int32_t x = 8; x < 64; ++x) EXPECT_EQ(columnOf(surface, x, 58, 64), "TTTTTT") << x;
}

TEST_F(EditorPaint, LevelLabelsOnlyAboveThirtyPixels)
{
    // Columns 8 to 19 hold nothing but label digits: ticks end at column 7, the status
    // line starts at 20 and at zoom 2 the first marker after node 0's lies at 76.
    auto label_ink = [&](int32_t height) {
        startView({"set Horiz Zoom=2"}, 400, height, kFlat);
        const auto s = painted();
        int ink = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 8; x < 20; ++x) ink += s->pixel(x, y) != kBkgd;
        return ink;
    };
    EXPECT_EQ(label_ink(30), 0);
    EXPECT_GT(label_ink(31), 0);
}

TEST_F(EditorPaint, LevelLabelsReadTheirValueRightAlignedInThreeCharacters)
{
    startView({"set Amp/Mod=1"}, 400, 100, kFlat);
    // Label k stands at (3, H - 2 - 20 k); the covered box leaves out the ticks (up to
    // column 3 on these rows).
    const char* labels[] = {"  0", "  2", "  4", "  6", "  8"};
    for (int k = 1; k <= 4; ++k) {
        const int32_t y = 98 - 20 * k;
        expectText(labels[k], 3, y, platform::Rect{4, y, 30, y + 9}, -8);
    }
}

TEST_F(EditorPaint, TheSustainStageIsDrawnInTheNodeColourAndItsHoldCrossesTheGap)
{
    struct Case {
        const char* sustain;
        const char* end;
        int sustain_stage;  // the segment drawn in the node colour, -1 for none
        bool hold;          // a hold line after node sustain + 1
        int hold_node;
        int last_segment;
    };
    const Case cases[] = {
        {"8", "7", -1, false, 0, 7},  // none
        {"0", "7", 0, true, 1, 7},    // stage 1: segment 0 coloured, nodes from 2 shifted
        {"3", "7", 3, true, 4, 7},
        {"7", "7", 7, false, 0, 7},   // shown as "-", yet the segment to node 8 is coloured
        {"5", "3", -1, false, 0, 3},  // not below E + 1: no colour, no hold
        {"-1", "7", -1, true, 0, 7},  // the hold from node 0
        {"-5", "7", -1, true, 0, 7},  // below -1: drawn as -1
    };
    for (const Case& c : cases) {
        startView({std::string("set End Seg=") + c.end, std::string("set Sustain Seg=") + c.sustain, "set Amp/Mod=1"});
        const auto s = painted();
        const int shift_from = c.hold ? c.hold_node : 99;  // segments from here on lie one gap right
        for (int k = 0; k <= 7; ++k) {
            const int32_t x = 20 * k + 10 + (k >= shift_from ? kGap : 0);
            const char want = k > c.last_segment ? '.' : k == c.sustain_stage ? 'N' : 'L';
            EXPECT_EQ(legend(s->pixel(x, 50)), want) << "sustain " << c.sustain << " segment " << k;
        }
        if (c.hold) {
            // Dash-dot across the gap at the level of the sustain stage's last node, with
            // transparent gaps; the segment after it starts at the gap's far end.
            // Read from column 20 at the least, clear of node 0's marker and the labels.
            const int32_t from = 20 * c.hold_node, y = nodeY(c.hold_node), read_from = std::max(from + 2, 20);
            EXPECT_EQ(rowOf(*s, y, read_from, from + kGap),
                      styled(kDashDot, kGap, 'N', '.').substr(static_cast<size_t>(read_from - from)))
                << "sustain " << c.sustain;
            EXPECT_EQ(legend(s->pixel(from + kGap, y)), 'L') << "sustain " << c.sustain;
        }
    }
}

TEST_F(EditorPaint, TheDottedTailDropsToTheBottomForAmpAndRunsRightForMod)
{
    // End node 8 at (160, 80); its marker covers columns 156-161 and rows 76-81.
    startView({"set Amp/Mod=0"});
    auto s = painted();
    EXPECT_EQ(columnOf(*s, 160, 82, 100), styled(kDotted, 20, 't', '.').substr(2));
    EXPECT_EQ(rowOf(*s, 80, 162, 400), std::string(238, '.'));
    gesture("set Amp/Mod=1");
    s = painted();
    EXPECT_EQ(rowOf(*s, 80, 162, 400), styled(kDotted, 240, 't', '.').substr(2));
    EXPECT_EQ(columnOf(*s, 160, 82, 100), std::string(18, '.'));
}

TEST_F(EditorPaint, MarkersStopAtTheFirstNodeRightOfTheAreaAndItsVertexIsPinned)
{
    // Node 4 at time 250 (500 pixels) and node 5 back inside at time 50: the line goes to
    // (400, 80) and on to node 5, but no marker is drawn from node 4 on.
    startView({}, 400, 100, "(0.0,2.0)(1.0,8.0)(2.0,2.0)(3.0,8.0)(25.0,2.0)(5.0,8.0)(6.0,2.0)(7.0,8.0)(8.0,2.0)");
    const auto s = painted();
    EXPECT_EQ(rowOf(*s, 16, 56, 62), "NNNNNN");  // node 3's marker, top edge
    int32_t rightmost_node_colour = -1;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 400; ++x)
            if (s->pixel(x, y) == kNode) rightmost_node_colour = std::max(rightmost_node_colour, x);
    EXPECT_EQ(rightmost_node_colour, 61);
    // Pinned at x = 400, the segment from node 3 (60, 20) reaches row 80 at the edge; to
    // (500, 80) it would cross column 399 near row 66.
    EXPECT_EQ(s->pixel(399, 80), kLine);
    EXPECT_EQ(s->pixel(399, 66), kBkgd);
}

TEST_F(EditorPaint, ScrollAndZoomMoveNodesOffTheLeftEdge)
{
    startView({"set Horiz Scroll Offset=100", "set Amp/Mod=1"});
    const auto s = painted();
    EXPECT_EQ(legend(s->pixel(10, 50)), 'L');   // segment 5, 100 pixels left of its place
    EXPECT_EQ(rowOf(*s, 16, 0, 4), "NNN.");     // node 5's marker from column -3
    EXPECT_EQ(legend(s->pixel(50, 50)), 'L');   // segment 7
    EXPECT_EQ(legend(s->pixel(70, 50)), '.');   // nothing after the end node
}

TEST_F(EditorPaint, TheStatusLineShowsTheStagesAndTheSustainStage)
{
    struct Case {
        const char* end;
        const char* sustain;
        const char* text;
    };
    const Case cases[] = {
        {"7", "8", "STAGES: 8  SUS: -"},   {"8", "8", "STAGES: !  SUS: -"}, {"3", "2", "STAGES: 4  SUS: 3"},
        {"7", "7", "STAGES: 8  SUS: -"},   {"3", "5", "STAGES: 4  SUS: 6"}, {"0", "6", "STAGES: 1  SUS: 7"},
        {"7", "-1", "STAGES: 8  SUS: -"},
        // Stage values outside both tables show '!'.
        {"9", "8", "STAGES: !  SUS: -"},   {"-2", "-5", "STAGES: !  SUS: !"}, {"300", "100", "STAGES: !  SUS: -"},
    };
    for (const Case& c : cases) {
        startView({std::string("set End Seg=") + c.end, std::string("set Sustain Seg=") + c.sustain, "set Amp/Mod=1"});
        // The status rows are H - 14 to H - 7; ticks start at H - 6.
        expectText(c.text, 20, 86, platform::Rect{18, 86, 400, 94});
    }
}

TEST_F(EditorPaint, TheHeldNodeReadoutIsCentredAtTheTopInTheFormatOfTheZoom)
{
    struct Case {
        float zoom;
        const char* text;
    };
    // Node 1 held: level 8, its stage 10 units (100 ms), the end node at 80 units (800 ms).
    const Case cases[] = {
        {0.5f, "LVL= 8.0  SEG= 100 ms  ENV= 800 ms"},   {5.0f, "LVL= 8.0  SEG= 100 ms  ENV= 800 ms"},
        {5.5f, "LVL= 8.0  SEG=100.0 ms  ENV= 800 ms"},  {50.0f, "LVL= 8.0  SEG=100.0 ms  ENV= 800 ms"},
        {60.0f, "LVL= 8.0  SEG=100.00 ms  ENV= 800 ms"},
    };
    for (const Case& c : cases) {
        // Scrolled so that node 1 (at 40 z pixels) stands at column 200, where it is pressed.
        startView({"set Horiz Zoom=" + std::to_string(c.zoom), "set Horiz Scroll Offset=" + std::to_string(40 * c.zoom - 200),
                   "set Amp/Mod=1", "press 200,20"});
        expectText(c.text, -1, 2, platform::Rect{18, 0, 400, 14});
    }
    // Released: no readout.
    gesture("release 200,20");
    const auto s = painted();
    for (int32_t y = 0; y < 14; ++y) EXPECT_EQ(rowOf(*s, y, 18, 400), std::string(382, '.')) << y;
}

TEST_F(EditorPaint, TheReadoutIsWorkedOutInDoublePrecision)
{
    struct Case {
        const char* nodes;
        std::vector<std::string> view;
        const char* text;
    };
    const Case cases[] = {
        // Node 1 at 0.13449999690 time units: 1.3449999690 ms, which a single-precision
        // product rounds to 1.35 (zoom 60, node 1 at column 32).
        {"(0.0,0.0)(0.013450,8.0)(1.0,2.0)(2.0,2.0)(3.0,2.0)(4.0,2.0)(5.0,2.0)(6.0,2.0)(8.0,2.0)",
         {"set Horiz Zoom=60", "press 33,20"},
         "LVL= 8.0  SEG=1.34 ms  ENV= 800 ms"},
        // The end node at 8655.349609375 units: 86553.49609375 ms, which is 86553.5 in
        // single precision and would show as 86554.
        {"(0.0,0.0)(1.0,8.0)(2.0,2.0)(3.0,2.0)(4.0,2.0)(5.0,2.0)(6.0,2.0)(7.0,2.0)(865.535,2.0)",
         {"set Horiz Zoom=1", "press 40,20"},
         "LVL= 8.0  SEG= 100 ms  ENV=86553 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        startView(c.view, 400, 100, c.nodes);
        expectText(c.text, -1, 2, platform::Rect{18, 0, 400, 14});
    }
}

// What the host's panel preparation is for: a fresh context is opaque with a white
// background colour, and the paint turns transparent only at its status line.
TEST_F(EditorPaint, OnAFreshContextGapsAndLabelCellsBeforeTheStatusLineAreWhite)
{
    startView({"set Sustain Seg=0", "set Amp/Mod=1"});
    SurfaceOwner fresh(400, 100);
    editor->paint(fresh.dc());
    const Colour white = 0xFFFFFF;
    EXPECT_EQ(fresh.pixel(29, 20), white);   // a gap of the hold line (pattern step 9)
    EXPECT_EQ(fresh.pixel(20, 20), kNode);
    EXPECT_EQ(fresh.pixel(285, 80), white);  // a gap of the tail from node 8 at 280
    EXPECT_EQ(fresh.pixel(4, 59), white);    // inside the cell of label "  2"
    EXPECT_EQ(fresh.pixel(20, 86), kBkgd);   // the status cell's corner: transparent
    const auto prepared = painted();
    EXPECT_EQ(prepared->pixel(29, 20), kBkgd);
    EXPECT_EQ(prepared->pixel(4, 59), kBkgd);
}

TEST_F(EditorPaint, APaintLeavesTheContextAsItCameRequestsNothingAndKeepsNoState)
{
    startView({"set Sustain Seg=2", "press 20,20"});  // a held node: every object is made
    SurfaceOwner surface(400, 100);
    modhost::preparePanel(surface);
    const platform::DrawObjectOwner pen(platform::createPen(platform::kPenSolid, 1, 0));
    const platform::DrawObjectOwner font(platform::createFont("Arial", -20));
    const platform::DrawObject stock_pen = platform::selectObject(surface.dc(), pen.get());
    const platform::DrawObject stock_font = platform::selectObject(surface.dc(), font.get());
#if !defined(_WIN32)
    // Windows keeps a count of its own, which Wine does not answer.
    const int64_t live = platform::liveDrawObjects();
#endif
    editor->clearRequests();
    editor->paint(surface.dc());
    EXPECT_TRUE(editor->requests().empty());
#if !defined(_WIN32)
    EXPECT_EQ(platform::liveDrawObjects(), live);
#endif
    EXPECT_EQ(platform::selectObject(surface.dc(), stock_pen), pen.get());
    EXPECT_EQ(platform::selectObject(surface.dc(), stock_font), font.get());
    // The same state paints the same picture again.
    const auto first = painted(), second = painted();
    int differing = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 400; ++x) differing += first->pixel(x, y) != second->pixel(x, y);
    EXPECT_EQ(differing, 0);
    // Nor do the objects the host had selected change the picture.
    int from_host = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 400; ++x) from_host += first->pixel(x, y) != surface.pixel(x, y);
    EXPECT_EQ(from_host, 0);
}

TEST_F(EditorPaint, ARedrawRequestMarksTheViewForPainting)
{
    startView({});
    EXPECT_TRUE(editor->needsPaint());
    painted();
    EXPECT_FALSE(editor->needsPaint());
    set("Horiz Zoom", "2");  // the host's own zoom change asks for no redraw
    EXPECT_FALSE(editor->needsPaint());
    gesture("drag node 1 by 5,5");
    EXPECT_TRUE(editor->needsPaint());
    painted();
    set("Line RGB", "12345");
    EXPECT_TRUE(editor->needsPaint());
}

// Values no drawing coordinate can hold: they are brought into range before conversion
// (the sanitizer build traps any conversion that is not), and the paint still draws.
TEST_F(EditorPaint, ValuesBeyondThirtyTwoBitsAreBroughtIntoRange)
{
    // Node times and levels of 3.4e38 either way, up to an infinite stage duration.
    const char* huge_nodes = "(-3.4e37,3.4e37)(3.4e37,-3.4e37)(-3.4e37,3.4e37)(0.0,-3.4e37)(3.4e37,0.0)"
                             "(-3.4e37,-3.4e37)(1.0,1.0)(2.0,2.0)(3.0,3.0)";
    const std::vector<std::vector<std::string>> cases = {
        {"set Horiz Zoom=3.4e38"},
        {"set Horiz Zoom=1e-38"},
        {"set Horiz Zoom=1.4e-45", "set Horiz Scroll Offset=-3.4e38"},
        {"set Horiz Scroll Offset=3.4e38"},
        {"set Horiz Scroll Offset=-3.4e38", "set Sustain Seg=0"},
        {"press 20,20", "set nodes=" + std::string(huge_nodes), "set Horiz Zoom=60"},
        {"press 20,20", "set nodes=" + std::string(huge_nodes), "set End Seg=-9", "set Sustain Seg=-9"},
        {"set nodes=" + std::string(huge_nodes), "set Sustain Seg=2", "set Amp/Mod=1", "set End Seg=30000"},
    };
    for (const auto& settings : cases) {
        startView(settings);
        const auto s = painted();
        int status_ink = 0;
        for (int32_t y = 86; y < 94; ++y)
            for (int32_t x = 20; x < 100; ++x) status_ink += s->pixel(x, y) == kText;
        EXPECT_GT(status_ink, 20) << settings.front();
    }
    // A window the surface is far smaller than: the host's sizes are taken as they come.
    const int32_t sizes[][2] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {0, 0}, {-5, 40}, {INT_MAX, 50}};
    for (const auto& size : sizes) {
        startView({"press 20,20", "set nodes=" + std::string(huge_nodes)});
        editor->setWindowSize(size[0], size[1]);
        SurfaceOwner surface(64, 64);
        modhost::preparePanel(surface);
        editor->paint(surface.dc());
        EXPECT_FALSE(editor->needsPaint());
    }
}

}  // namespace

namespace {

// Node 0's marker (zigzag, zoom 0.5: its square's right edge is column 2, rows 76 to 81)
// shows while node 0 is the end node, and not for an end stage below -1, which leaves no
// end node at all; the tick at row 80 shows through where there is no marker.
TEST_F(EditorPaint, AnEndStageBelowMinusOneMarksNoNode)
{
    const struct {
        const char* end;
        const char* column;
    } cases[] = {{"-1", "NNNNNN"}, {"-2", "....T."}, {"-9", "....T."}, {"-32768", "....T."}};
    for (const auto& c : cases) {
        startView({std::string("set End Seg=") + c.end});
        EXPECT_EQ(columnOf(*painted(), 2, 76, 82), c.column) << "End Seg " << c.end;
    }
}

}  // namespace
