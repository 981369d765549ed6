// What the host knows of Velmora, as a program that links plugin_aware/ finds it by the
// library: its "drag node" gesture among the host's own, and what a window's title shows of
// its pins. A plug-in the host does not know gets none of it.
#include <gtest/gtest.h>

#include "editor_beside_module.h"
#include "modhost/editor_script.h"
#include "modhost/plugin_knowledge.h"

namespace {

TEST(VelmoraKnowledge, FoundByTheLibraryAndNotForOtherPlugins)
{
    EditorBesideModule velmora, probe;
    ASSERT_TRUE(velmora.open("Velmora"));
    ASSERT_TRUE(probe.open("probe_none"));
    const modhost::PluginKnowledge* knowledge = modhost::knowledgeOf(*velmora.library);
    ASSERT_NE(knowledge, nullptr);
    EXPECT_NE(knowledge->title, nullptr);
    EXPECT_EQ(modhost::knowledgeOf(*probe.library), nullptr);

    std::string error;
    auto module = modhost::PluginLibrary::load(pluginPath("Module"), &error);
    ASSERT_TRUE(module) << error;
    EXPECT_EQ(modhost::knowledgeOf(*module), nullptr);  // the older interface has no identifier
}

TEST(VelmoraKnowledge, DragNodeIsListedAndTakesTheNodeForVelmoraOnly)
{
    EditorBesideModule velmora, probe;
    ASSERT_TRUE(velmora.open("Velmora"));
    ASSERT_TRUE(probe.open("probe_none"));
    std::string error;
    EXPECT_FALSE(modhost::runGesture(*velmora.editor, "wiggle 1,1", &error));
    EXPECT_EQ(error, "gesture \"wiggle 1,1\": unknown gesture (press, move, release, click, drag node, set)");
    EXPECT_FALSE(modhost::runGesture(*velmora.editor, "set Gate=1", &error, true));
    EXPECT_EQ(error, "gesture \"set Gate=1\": a held gesture must press: press, click or drag node");

    // Node 1 of the default envelope starts at level 0; dragged up it leaves it.
    const int nodes = velmora.editor->findPin("nodes");
    ASSERT_GE(nodes, 0);
    const std::string before = velmora.editor->pinValue(nodes).text;
    EXPECT_TRUE(modhost::runGesture(*velmora.editor, "drag node 1 by 0,-50", &error)) << error;
    EXPECT_NE(velmora.editor->pinValue(nodes).text, before);
    EXPECT_FALSE(velmora.editor->mouseCaptured());  // released

    EXPECT_FALSE(modhost::runGesture(*probe.editor, "drag node 1 by 0,-50", &error));
    EXPECT_EQ(error, "gesture \"drag node 1 by 0,-50\": unknown gesture (press, move, release, click, set)");
}

TEST(VelmoraKnowledge, TheTitleCountsStagesFromOneAndShowsTheSustainPastTheLastAsNone)
{
    struct Case {
        const char* end;
        const char* sustain;
        const char* zoom;
        const char* title;
    };
    const Case cases[] = {
        {"3", "2", "1", " | stages 4 | sustain 3 | zoom 1.00, scroll 0.00"},
        {"7", "8", "2.5", " | stages 8 | sustain none | zoom 2.50, scroll 0.00"},
        {"0", "0", "0.25", " | stages 1 | sustain 1 | zoom 0.25, scroll 0.00"},
    };
    for (const Case& c : cases) {
        EditorBesideModule velmora;
        ASSERT_TRUE(velmora.open("Velmora"));
        velmora.set("End Seg", c.end);
        velmora.set("Sustain Seg", c.sustain);
        velmora.set("Horiz Zoom", c.zoom);
        const modhost::PluginKnowledge* knowledge = modhost::knowledgeOf(*velmora.library);
        ASSERT_NE(knowledge, nullptr);
        EXPECT_EQ(knowledge->title(*velmora.editor), c.title) << "End Seg " << c.end << ", Sustain Seg " << c.sustain;
    }
}

}  // namespace
