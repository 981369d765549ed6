// Pins between the editor and the DAW: what the editor writes reaches the DAW as
// parameter and state changes (a drag changes "nodes" and "EnvParams"), what the DAW
// changes reaches the editor, and a new editor's defaults never reach the DAW.
#include "formats/editor_host/editor_host.h"
#include <cmath>
#include <limits>

#include "modhost_picture.h"
#include "velmora/dsp/params_text.h"
#include "velmora/editor/envelope_record.h"
#include "velmora/editor/node_text.h"
#include "velmora/editor/view_mapping.h"

namespace daw_ui_test {
namespace {

using velmora::kPinEndSeg;
using velmora::kPinEnvParams;
using velmora::kPinNodes;

std::array<velmora::EnvelopeNode, velmora::kNodes> nodesOf(std::string_view text)
{
    auto nodes = velmora::EnvelopeRecord::initial().node;
    EXPECT_TRUE(velmora::readNodeText(text, nodes)) << text;
    return nodes;
}

// Where a press takes hold of a node of a new editor's envelope in the UI's area.
se::Point pressPointOfNode(int node)
{
    const auto nodes = nodesOf(velmora::kDefaultNodeText);
    const WindowInfo area = daw_ui::kVelmoraArea;
    const velmora::ViewMapping view(area.width, area.height, 1.0f, 0.0f, velmora::kNoSustain);
    const auto& n = nodes[static_cast<size_t>(node)];
    return view.lineVertex(node, n.x, n.y);
}

TEST_F(EditorUi, NewEditorTellsTheDawNothingOfItsDefaults)
{
    start();
    // The editor wrote its defaults into the store...
    EXPECT_EQ(text(velmora::kPinFileName), "Envelope001.tr8");
    EXPECT_EQ(text(kPinNodes), velmora::kDefaultNodeText);
    EXPECT_FALSE(text(kPinEnvParams).empty());
    EXPECT_EQ(host->pin(velmora::kPinBkgdRgb).integer, 0x272727);
    // ...and none of them went to the DAW, which may hold a restored session.
    EXPECT_TRUE(daw.parameters.empty());
    EXPECT_TRUE(daw.states.empty());
}

TEST_F(EditorUi, DraggedNodeReachesTheDawAsNodesAndParameterText)
{
    start();
    const se::Point from = pressPointOfNode(1);
    host->mouseDown(from.x, from.y, MouseLeftButton);
    EXPECT_TRUE(host->mouseCaptured());
    host->mouseMove(from.x + 20, from.y - 50, MouseLeftButton);
    host->mouseUp(from.x + 20, from.y - 50, 0);
    EXPECT_FALSE(host->mouseCaptured());

    const std::vector<std::string> nodes = daw.statesOf(keyOf(kPinNodes));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_NE(nodes.back(), velmora::kDefaultNodeText);
    EXPECT_EQ(nodes.back(), text(kPinNodes));
    // The parameter text of the new nodes at the editor's rate, told before the nodes.
    const std::vector<std::string> params = daw.statesOf(keyOf(kPinEnvParams));
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params.back(), velmora::writeParamsText(nodesOf(nodes.back()), 7, 44100.0f));
    ASSERT_EQ(daw.states.size(), 2u);
    EXPECT_EQ(daw.states[0].key, keyOf(kPinEnvParams));
    // A node drag is no parameter change.
    EXPECT_TRUE(daw.parameters.empty());
    EXPECT_GT(daw.redraws, 0);

    // The same drag in modhost paints the same picture.
    const auto expected = modhostPaint({}, {"drag node 1 by 20,-50 left"}, folder / "drag.png");
    ASSERT_TRUE(expected);
    EXPECT_EQ(differingPixels(host->paint(), *expected), 0u);
}

TEST_F(EditorUi, ViewDragsReachTheDawAsParameters)
{
    start();
    const int scroll = parameterOf(velmora::kPinHorizScroll);
    const int zoom = parameterOf(velmora::kPinHorizZoom);
    // A left drag over no node scrolls by the pixels moved; with Shift it zooms.
    host->mouseDown(200, 50, MouseLeftButton);
    host->mouseMove(180, 50, MouseLeftButton);
    host->mouseUp(180, 50, 0);
    EXPECT_EQ(daw.parametersOf(static_cast<uint32_t>(scroll)), std::vector<float>{20.0f});
    host->mouseDown(200, 50, MouseLeftButton | MouseShift);
    host->mouseMove(250, 50, MouseLeftButton | MouseShift);
    host->mouseUp(250, 50, MouseShift);
    ASSERT_EQ(daw.parametersOf(static_cast<uint32_t>(zoom)).size(), 1u);
    EXPECT_FLOAT_EQ(daw.parametersOf(static_cast<uint32_t>(zoom))[0], 1.5f);
    EXPECT_FLOAT_EQ(host->pin(velmora::kPinHorizZoom).real, 1.5f);
    EXPECT_TRUE(daw.states.empty());
}

TEST_F(EditorUi, MoveWithoutPressChangesNothing)
{
    start();
    host->mouseMove(100, 50, MouseLeftButton);
    host->mouseMove(10, 50, MouseLeftButton);
    EXPECT_TRUE(daw.parameters.empty());
    EXPECT_TRUE(daw.states.empty());
}

TEST_F(EditorUi, DawChangesReachTheEditorAndWhatItDerivesReturns)
{
    start();
    daw.clear();
    host->setParameter(static_cast<uint32_t>(parameterOf(kPinEndSeg)), 3.0f);
    EXPECT_EQ(host->pin(kPinEndSeg).integer, 3);
    // The DAW's own change is not told back; the parameter text the editor works out
    // from it is.
    EXPECT_TRUE(daw.parameters.empty());
    EXPECT_EQ(daw.statesOf(keyOf(kPinEnvParams)),
              std::vector<std::string>{velmora::writeParamsText(nodesOf(velmora::kDefaultNodeText), 3, 44100.0f)});

    constexpr char kNodes[] = "(0.0,0.0)(1.0,10.0)(3.0,5.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)(9.0,0.0)";
    daw.clear();
    host->setState(keyOf(kPinNodes), kNodes);
    EXPECT_EQ(text(kPinNodes), kNodes);
    EXPECT_TRUE(daw.statesOf(keyOf(kPinNodes)).empty());
    EXPECT_EQ(daw.statesOf(keyOf(kPinEnvParams)),
              std::vector<std::string>{velmora::writeParamsText(nodesOf(kNodes), 3, 44100.0f)});
    EXPECT_GT(daw.redraws, 0);
}

TEST_F(EditorUi, DawValuesTheStoreHoldsOrCannotTakeAreNoChange)
{
    start();
    daw.clear();
    struct Case {
        const char* name;
        void (*change)(daw_ui::EditorHost&);
    };
    const Case cases[] = {
        {"the same end stage", [](daw_ui::EditorHost& h) { h.setParameter(1, 7.0f); }},
        {"a value that is not a number", [](daw_ui::EditorHost& h) { h.setParameter(1, std::nanf("")); }},
        {"a parameter the plug-in does not have", [](daw_ui::EditorHost& h) { h.setParameter(999, 1.0f); }},
        {"a key the plug-in does not have", [](daw_ui::EditorHost& h) { h.setState("nosuchkey", "x"); }},
        {"the same nodes", [](daw_ui::EditorHost& h) { h.setState("nodes", velmora::kDefaultNodeText); }},
        {"a button by name", [](daw_ui::EditorHost& h) { h.setState("load", "1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(*host);
        EXPECT_TRUE(daw.parameters.empty());
        EXPECT_TRUE(daw.states.empty());
        EXPECT_EQ(daw.redraws, 0);
    }
    EXPECT_EQ(host->pin(kPinEndSeg).integer, 7);
}

TEST_F(EditorUi, ParameterValuesAreRoundedForIntegerPins)
{
    start();
    const struct {
        float value;
        int32_t stored;
    } cases[] = {{2.4f, 2}, {2.6f, 3}, {-0.4f, 0}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}};
    for (const auto& c : cases) {
        host->setParameter(static_cast<uint32_t>(parameterOf(velmora::kPinTextRgb)), c.value);
        EXPECT_EQ(host->pin(velmora::kPinTextRgb).integer, c.stored) << c.value;
    }
}

TEST_F(EditorUi, StageDigitDragReachesTheDawAsTheEndStageParameter)
{
    start();
    const WindowInfo area = daw_ui::kVelmoraArea;
    const velmora::PixelRect digit = velmora::stageDigitBox(area.height);
    const int32_t x = (digit.left + digit.right) / 2, y = area.height - 2;
    // Two steps of 4 pixels down: the end stage from 8 (value 7) to 6 (value 5).
    host->mouseDown(x, y, MouseLeftButton);
    host->mouseMove(x, y + 8, MouseLeftButton);
    host->mouseUp(x, y + 8, 0);
    ASSERT_EQ(daw.parameters.size(), 1u);
    EXPECT_EQ(daw.parameters[0].index, static_cast<uint32_t>(parameterOf(kPinEndSeg)));
    EXPECT_EQ(daw.parameters[0].value, 5.0f);
    EXPECT_EQ(daw.statesOf(keyOf(kPinEnvParams)).back(),
              velmora::writeParamsText(nodesOf(velmora::kDefaultNodeText), 5, 44100.0f));
    // The nodes did not move: any node text told holds the same nodes.
    for (const std::string& told : daw.statesOf(keyOf(kPinNodes)))
        EXPECT_EQ(nodeValues(told), nodeValues(velmora::kDefaultNodeText));
}

TEST_F(EditorUi, HostWithTablesThatDoNotMatchMakesNoEditor)
{
    const adapter::DawPin short_table[3] = {};
    daw_ui::EditorPlugin broken = plugin;
    broken.pins = short_table;
    daw_ui::EditorHost mismatched(broken, daw, daw_ui::kVelmoraArea, 44100.0f);
    EXPECT_FALSE(mismatched.valid());
    EXPECT_EQ(mismatched.paint().pixels, nullptr);

    daw_ui::EditorPlugin no_editor = plugin;
    no_editor.make = [](HostCallback, void*) -> void* { return nullptr; };
    daw_ui::EditorHost empty(no_editor, daw, daw_ui::kVelmoraArea, 44100.0f);
    EXPECT_FALSE(empty.valid());
    empty.mouseDown(1, 1, MouseLeftButton);
    empty.setParameter(1, 3.0f);
    empty.pressButton(velmora::kPinSave);
    EXPECT_TRUE(daw.parameters.empty());
    EXPECT_TRUE(daw.browsers.empty());
}

}  // namespace
}  // namespace daw_ui_test
