// Mouse editing through the host: node drags and their limits, the status-line
// digits, scroll, zoom, reset and fit. The area is 200 x 100 pixels, so at zoom 1 a
// pixel is half a time unit and one level unit; node k starts at (20k, 100).
#include <cmath>

#include "editor_fixture.h"
#include "velmora/editor/node_text.h"

namespace {

// Node k of a node text, in text units (x in 100 ms, level 0 to 10), read with the
// editor's own reader.
std::pair<double, double> nodeOf(const std::string& nodes, int k)
{
    auto record = velmora::EnvelopeRecord::initial();
    velmora::readNodeText(nodes, record.node);
    const velmora::EnvelopeNode& node = record.node[static_cast<size_t>(k)];
    return {node.x / 10.0, 10.0 - node.y / 10.0};
}

}  // namespace

TEST_F(EditorHost, NodeDragStaysWithinItsLimits)
{
    struct Case {
        const char* name;
        EditorHost::Pins pins;
        int node, dx, dy, flags;
        double x_units, level;  // node time in 10 ms units, level 0 to 10
    };
    const Case cases[] = {
        {"plain move", {}, 4, 10, -30, 0, 45.0, 3.0},
        {"ctrl moves a tenth", {}, 4, 10, -30, MouseCtrl, 40.5, 0.3},
        {"left stops after the predecessor", {}, 1, -1000, 0, 0, 0.05, 0.0},
        {"never before 0.05 units, even after an earlier node",
         {{"nodes", "(-1,0)(1,0)(2,0)(3,0)(4,0)(5,0)(6,0)(7,0)(8,0)"}}, 1, -1000, 0, 0, 0.05, 0.0},
        {"right stops at the successor", {}, 3, 1000, 0, 0, 40.0, 0.0},
        {"end node stops at the right edge", {}, 8, 1000, 0, 0, 100.0, 0.0},
        {"an earlier end node ignores its successor", {{"End Seg", "3"}}, 4, 1000, 0, 0, 100.0, 0.0},
        {"node 8 stops at the edge when scrolled", {{"Horiz Scroll Offset", "40"}}, 8, 1000, 0, 0, 140.0, 0.0},
        {"the predecessor bound wins over the edge", {{"Horiz Zoom", "2"}}, 8, 1000, 0, 0, 70.05, 0.0},
        {"above the top stops at level 10", {}, 2, 0, -1000, 0, 20.0, 10.0},
        {"below the bottom stops at level 0", {}, 2, 0, 1000, 0, 20.0, 0.0},
        {"a hidden node after the end node is dragged", {{"End Seg", "2"}}, 6, 0, -50, 0, 60.0, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(false);
        for (const auto& [name, value] : c.pins) set(name, value);
        gesture("drag node " + std::to_string(c.node) + " by " + std::to_string(c.dx) + "," + std::to_string(c.dy) + " " +
                std::to_string(c.flags));
        const auto [x, y] = nodeOf(text("nodes"), c.node);
        EXPECT_NEAR(x * 10.0, c.x_units, 1e-4) << text("nodes");
        EXPECT_NEAR(y, c.level, 1e-4) << text("nodes");
    }
}

TEST_F(EditorHost, NodeZeroIsNeverTaken)
{
    start(false);
    gesture("press 0,100");
    gesture("move 30,50 1");
    gesture("release 30,50 1");
    EXPECT_EQ(text("nodes"), kDefaultNodes);
}

TEST_F(EditorHost, PressOnANodeInsideADigitBoxDragsTheNode)
{
    start(false);
    // Node 3 at (60, 100); its box reaches up to 94, inside the stage digit's box.
    gesture("press 60,95");
    gesture("move 60,75");
    gesture("release 60,75");
    EXPECT_EQ(integer("End Seg"), 7);
    EXPECT_NEAR(nodeOf(text("nodes"), 3).second, 2.0, 1e-4);
    // The digit choice went with the release: a later view drag scrolls.
    gesture("press 150,20 1");
    gesture("move 140,20 1");
    EXPECT_EQ(real("Horiz Scroll Offset"), 10.0f);
}

TEST_F(EditorHost, StageDigitDragChangesTheNumberOfStages)
{
    struct Case {
        const char* name;
        EditorHost::Pins pins;
        int move_y;  // from a press at y 90: 4 pixels a step, upward counts positive
        int end_seg;
    };
    const Case cases[] = {
        {"down two steps", {}, 98, 5},
        {"not past eight stages", {}, 86, 7},
        {"no sustain: down to one stage", {}, 90 + 4 * 7, 0},
        {"not below one stage", {}, 90 + 4 * 8, 7},
        {"not onto the sustain stage", {{"Sustain Seg", "4"}}, 90 + 4 * 3, 7},
        {"just above the sustain stage", {{"Sustain Seg", "4"}}, 90 + 4 * 2, 5},
        {"less than four pixels is no step", {}, 93, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(false);
        for (const auto& [name, value] : c.pins) set(name, value);
        gesture("press 60,90 1");
        gesture("move 60," + std::to_string(c.move_y) + " 1");
        gesture("release 60," + std::to_string(c.move_y) + " 1");
        EXPECT_EQ(integer("End Seg"), c.end_seg);
        const std::string params = text("EnvParams");
        EXPECT_EQ(params, repeated("0.,4410,", c.end_seg + 1) + repeated("0.,0,", 7 - c.end_seg));
    }
}

TEST_F(EditorHost, DigitStepsCountFromThePressAcrossMoves)
{
    start(false);
    gesture("press 60,90");
    gesture("move 60,94");   // one step down: 7 stages
    gesture("move 60,98");   // two steps from the press: 6 stages, not 5
    gesture("move 60,99");   // still two
    EXPECT_EQ(integer("End Seg"), 5);
    gesture("move 60,90");   // back at the press: 8 stages again
    gesture("release 60,90");
    EXPECT_EQ(integer("End Seg"), 7);
}

TEST_F(EditorHost, RaisingTheStageCountRespacesNodesThatDoNotAdvance)
{
    start(true, {{"End Seg", "1"},
                 {"Sustain Seg", "8"},
                 {"Horiz Zoom", "1"},
                 {"nodes", "(0,0)(1,0)(1,0)(1,0)(1,0)(1,0)(0.5,0)(1,0)(1,0)"}});
    gesture("press 60,90");
    gesture("move 60,82");  // two steps up: two stages become four
    gesture("release 60,82");
    EXPECT_EQ(integer("End Seg"), 3);
    EXPECT_EQ(text("nodes"), "(0.00000,-0.00000)(1.00000,-0.00000)(2.00000,-0.00000)(3.00000,-0.00000)"
                             "(4.00000,-0.00000)(1.00000,-0.00000)(0.50000,-0.00000)(1.00000,-0.00000)"
                             "(1.00000,-0.00000)");
    // Lowering it again moves no node.
    const std::string before = text("nodes");
    gesture("press 60,90");
    gesture("move 60,98");
    gesture("release 60,98");
    EXPECT_EQ(integer("End Seg"), 1);
    EXPECT_EQ(text("nodes"), before);
}

TEST_F(EditorHost, SustainDigitDragChoosesTheSustainStage)
{
    struct Case {
        const char* name;
        EditorHost::Pins pins;
        int move_y;
        int sustain;
    };
    const Case cases[] = {
        {"up from none by three steps", {}, 90 - 12, 3},
        {"not onto the end stage", {{"End Seg", "3"}}, 90 - 12, 8},
        {"just below the end stage", {{"End Seg", "3"}}, 90 - 8, 2},
        {"below stage one is none", {{"Sustain Seg", "1"}}, 90 + 8, 8},
        {"down one step", {{"Sustain Seg", "2"}}, 90 + 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(false);
        for (const auto& [name, value] : c.pins) set(name, value);
        const std::string params = text("EnvParams");
        editor->clearRequests();
        gesture("press 95,90");
        gesture("move 95," + std::to_string(c.move_y));
        gesture("release 95," + std::to_string(c.move_y));
        EXPECT_EQ(integer("Sustain Seg"), c.sustain);
        EXPECT_TRUE(requests(EditorHostSetPinText).empty());  // neither text is resent
        EXPECT_EQ(text("EnvParams"), params);
    }
}

TEST_F(EditorHost, ViewDragScrollsAndZoomsWithinItsBounds)
{
    struct Step {
        const char* gesture;
        float zoom, scroll;
    };
    const Step steps[] = {
        {"press 150,20 left", 1.0f, 0.0f},
        {"move 140,20 left", 1.0f, 10.0f},            // left drags scroll to later times
        {"move 130,20 left+right", 1.0f, 110.0f},     // ten times as fast
        {"move 400,20 left", 1.0f, 0.0f},             // never below 0
        {"move 410,20 left+shift", 1.1f, 0.0f},       // 1 % of the zoom per pixel
        {"move -5000,20 left+shift", 1.1f, 0.0f},     // out of range: ignored,
        {"move 420,20 left+shift", 1.1f * 1.1f, 0.0f},  // and the reference stayed at 410
        {"move 500,20", 1.1f * 1.1f, 0.0f},           // no button: nothing
        {"release 500,20", 1.1f * 1.1f, 0.0f},
    };
    start(false);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.gesture);
        gesture(s.gesture);
        EXPECT_NEAR(real("Horiz Zoom"), s.zoom, 1e-5);
        EXPECT_NEAR(real("Horiz Scroll Offset"), s.scroll, 1e-4);
    }
}

TEST_F(EditorHost, ZoomDragStopsAtItsRange)
{
    start(false);
    set("Horiz Zoom", "99");
    gesture("press 150,20 left");
    gesture("move 152,20 left+shift");  // 99 * 1.02 > 100
    EXPECT_EQ(real("Horiz Zoom"), 99.0f);
    set("Horiz Zoom", "0.0101");
    gesture("move 100,20 left+shift");  // far below 0.01
    EXPECT_EQ(real("Horiz Zoom"), 0.0101f);
}

TEST_F(EditorHost, CtrlClickResetsAndASecondReleaseOnTheSpotFits)
{
    start(false);
    set("Horiz Zoom", "3");
    set("Horiz Scroll Offset", "50");
    gesture("click 150,20 ctrl");
    EXPECT_EQ(real("Horiz Zoom"), 1.0f);
    EXPECT_EQ(real("Horiz Scroll Offset"), 0.0f);

    set("Horiz Scroll Offset", "50");
    gesture("click 150,30");
    EXPECT_EQ(real("Horiz Zoom"), 1.0f);  // the first release only remembers its spot
    gesture("click 150,30");
    EXPECT_FLOAT_EQ(real("Horiz Zoom"), 80.0f / 110.0f);
    EXPECT_EQ(real("Horiz Scroll Offset"), 0.0f);
    // The spot is forgotten after a fit.
    set("Horiz Zoom", "1");
    gesture("click 150,30");
    EXPECT_EQ(real("Horiz Zoom"), 1.0f);
}

TEST_F(EditorHost, ReleasesAtTheOriginNeverFit)
{
    start(false);
    set("Horiz Zoom", "2");
    gesture("click 0,0");
    gesture("click 0,0");
    EXPECT_EQ(real("Horiz Zoom"), 2.0f);
}

TEST_F(EditorHost, FitFollowsTheEndNodeAndSurvivesAnImpossibleOne)
{
    struct Case {
        const char* nodes;
        const char* end_seg;
        float zoom;
    };
    const Case cases[] = {
        {"(0,0)(1,0)(2,0)(5,0)(4,0)(5,0)(6,0)(7,0)(8,0)", "2", 80.0f / 80.0f},
        {"(0,0)(-3,0)(2,0)(3,0)(4,0)(5,0)(6,0)(7,0)(8,0)", "0", 1.0f},  // end node at -30
        {"(0,0)(-5,0)(2,0)(3,0)(4,0)(5,0)(6,0)(7,0)(8,0)", "0", 1.0f},  // before it
        {"(0,0)(1,0)(2,0)(3,0)(4,0)(5,0)(6,0)(7,0)(2,0)", "40", 80.0f / 50.0f},  // end stage off the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        start(true, {{"nodes", c.nodes}, {"End Seg", c.end_seg}, {"Sustain Seg", "8"}, {"Horiz Zoom", "3"}});
        gesture("click 150,30");
        gesture("click 150,30");
        EXPECT_FLOAT_EQ(real("Horiz Zoom"), c.zoom);
    }
}

TEST_F(EditorHost, MovesWithoutCaptureChangeNothing)
{
    start(false);
    editor->clearRequests();
    gesture("move 20,50 left");
    gesture("move 40,50 left+shift");
    ASSERT_EQ(editor->requests().size(), 2u);
    EXPECT_EQ(editor->requests()[0].opcode, EditorHostIsMouseCaptured);
    EXPECT_EQ(text("nodes"), kDefaultNodes);
    EXPECT_EQ(real("Horiz Scroll Offset"), 0.0f);
    // Capture is taken by a press and given back by a release.
    gesture("press 150,20");
    EXPECT_TRUE(editor->mouseCaptured());
    gesture("release 150,20");
    EXPECT_FALSE(editor->mouseCaptured());
}

TEST_F(EditorHost, DragInAnAreaWithoutSizeLeavesTheNodesFinite)
{
    for (auto [w, h] : {std::pair{0, 100}, std::pair{200, 0}, std::pair{0, 0}, std::pair{-5, -5}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        start(false, {}, 44100.0f, w, h);
        const std::string params = text("EnvParams");
        gesture("press 0,0");
        gesture("move 50,-30");
        gesture("release 50,-30");
        EXPECT_EQ(text("EnvParams"), params);
        EXPECT_EQ(text("nodes"), kDefaultNodes);
        EXPECT_TRUE(std::isfinite(real("Horiz Scroll Offset")));
    }
}

TEST_F(EditorHost, GestureLinesThatCannotBeReadAreRefusedAndChangeNothing)
{
    start(false);
    for (const char* line : {"wiggle 3,4", "press 3", "press a,b", "move 1,2 alt", "drag node 9 by 1,1",
                             "drag node 1 to 3,4", "set Nowhere=1", "set End Seg=x", "release 1,2,3,4,5"}) {
        SCOPED_TRACE(line);
        editor->clearRequests();
        std::string error;
        EXPECT_FALSE(modhost::runGesture(*editor, line, &error));
        EXPECT_NE(error.find(line), std::string::npos) << error;
        EXPECT_TRUE(editor->requests().empty());
    }
    EXPECT_EQ(text("nodes"), kDefaultNodes);
}

TEST_F(EditorHost, TheStageDigitReadsTheLow16BitsOfTheHostsWord)
{
    start(true, {{"End Seg", "1"}, {"Sustain Seg", "8"}, {"nodes", "(0,0)(1,0)(1,0)(1,0)(1,0)(1,0)(1,0)(1,0)(1,0)"}});
    // The host answers a word whose low 16 bits are the end stage 1.
    modhost::PinValue word;
    word.integer = 0x10001;
    editor->restorePinValue(pinIndex("End Seg"), word);
    gesture("press 60,90");
    gesture("move 60,82");  // two steps up: stages 3 and 4 come back into use, 100 ms apart
    gesture("release 60,82");
    EXPECT_EQ(integer("End Seg"), 3);
    EXPECT_EQ(text("nodes").substr(0, 72), "(0.00000,-0.00000)(1.00000,-0.00000)(2.00000,-0.00000)(3.00000,-0.00000)");
}

TEST_F(EditorHost, DragNodeTakesTheNodeItNamesWhereTwoLieClose)
{
    // Nodes 1 and 2 a pixel apart: their boxes overlap but for one column.
    start(true, {{"nodes", "(0,0)(1,0)(1.05,0)(3,0)(4,0)(5,0)(6,0)(7,0)(8,0)"}});
    gesture("drag node 2 by 0,-50");
    EXPECT_NEAR(nodeOf(text("nodes"), 1).second, 0.0, 1e-4) << text("nodes");
    EXPECT_NEAR(nodeOf(text("nodes"), 2).second, 5.0, 1e-4) << text("nodes");

    // On the very same spot node 2 cannot be taken at all: the drag says so and does nothing.
    start(true, {{"nodes", "(0,0)(1,0)(1,0)(3,0)(4,0)(5,0)(6,0)(7,0)(8,0)"}});
    const std::string before = text("nodes");
    std::string error;
    EXPECT_FALSE(modhost::runGesture(*editor, "drag node 2 by 0,-50", &error));
    EXPECT_NE(error.find("cannot be taken"), std::string::npos) << error;
    EXPECT_EQ(text("nodes"), before);
}
