// The host's core alone knows no plug-in: a program that does not link plugin_aware/
// drives Velmora by its interface only, and lists no gesture of Velmora's own.
#include <gtest/gtest.h>

#include "editor_beside_module.h"
#include "modhost/editor_script.h"
#include "modhost/plugin_knowledge.h"

TEST(PluginKnowledge, TheCoreAloneKnowsNoPluginAndNoGestureOfOne)
{
    EditorBesideModule velmora;
    ASSERT_TRUE(velmora.open("Velmora"));
    EXPECT_EQ(modhost::knowledgeOf(*velmora.library), nullptr);

    std::string error;
    EXPECT_FALSE(modhost::runGesture(*velmora.editor, "drag node 1 by 0,0", &error));
    EXPECT_EQ(error, "gesture \"drag node 1 by 0,0\": unknown gesture (press, move, release, click, set)");
    EXPECT_FALSE(modhost::runGesture(*velmora.editor, "move 1,1", &error, true));
    EXPECT_EQ(error, "gesture \"move 1,1\": a held gesture must press: press or click");
    // Its own gestures work on any editor.
    EXPECT_TRUE(modhost::runGesture(*velmora.editor, "click 40,197 left", &error)) << error;
}
