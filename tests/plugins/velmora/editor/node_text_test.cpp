// The node text: its exact format on every platform and locale, and its reading.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "velmora/editor/gui_module.h"
#include "velmora/editor/node_text.h"

using velmora::EnvelopeNode;
using velmora::EnvelopeRecord;

namespace {

using Nodes = std::array<EnvelopeNode, velmora::kNodes>;

Nodes initialNodes() { return EnvelopeRecord::initial().node; }

// Runs `check` in the C locale and, where the system has one, in a locale whose
// decimal separator is a comma.
template <class F>
void inEveryLocale(F check)
{
    // Relies on the locale still being "C", which is what a program starts in and what the last
    // line here puts back.
    check();
    for (const char* name : {"de_DE.UTF-8", "de_DE", "German_Germany.1252", "fr_FR.UTF-8"}) {
        // A null answer means the system lacks this locale and leaves the current one in place.
        // Where none of the names exists, only the first run above takes place.
        if (!std::setlocale(LC_ALL, name)) continue;
        SCOPED_TRACE(name);
        check();
        break;
    }
    // The locale belongs to the whole process, so leaving a comma locale set would reach the tests
    // that run afterwards.
    std::setlocale(LC_ALL, "C");
}

}  // namespace

TEST(NodeText, InitialNodesPublishWithTheSignOfTheTinyNegativeHeight)
{
    inEveryLocale([] {
        // The minus signs are part of the expected text: a height that rounds to zero from below
        // keeps its sign.
        EXPECT_EQ(velmora::writeNodeText(initialNodes()),
                  "(0.00000,-0.00000)(1.00000,-0.00000)(2.00000,-0.00000)(3.00000,-0.00000)(4.00000,-0.00000)"
                  "(5.00000,-0.00000)(6.00000,-0.00000)(7.00000,-0.00000)(8.00000,-0.00000)");
    });
}

TEST(NodeText, FixedFormatIsExactAndLocaleIndependent)
{
    struct Case {
        double value;
        const char* text;
    };
    // The small values straddle the rounding point of the fifth decimal: 0.000004 goes down to
    // zero, 0.000006 up to 0.00001. The large ones must print every digit before the point, 39 of
    // them for the greatest float.
    const Case cases[] = {
        {0.0, "0.00000"},
        {-0.0, "-0.00000"},
        {10.0, "10.00000"},
        {0.125, "0.12500"},
        {1.0 / 3.0, "0.33333"},
        {-2.0 / 3.0, "-0.66667"},
        {123456.789, "123456.78900"},
        {1e20, "100000000000000000000.00000"},
        {0.000004, "0.00000"},
        {0.000006, "0.00001"},
        {static_cast<double>(std::numeric_limits<float>::max()), "340282346638528859811704183484516925440.00000"},
    };
    inEveryLocale([&] {
        for (const Case& c : cases) EXPECT_EQ(velmora::formatFixed5(c.value), c.text) << c.value;
    });
}

TEST(NodeText, ExtremeNodesStillFitTheThousandCharacterBuffer)
{
    Nodes nodes;
    const float big = std::numeric_limits<float>::max();
    // Even nodes get a negative x and a negative level, which adds two minus signs. A number is a
    // tenth of the greatest float, 38 digits, a point and 5 decimals, so nine groups come to about
    // 830 characters.
    for (size_t k = 0; k < nodes.size(); ++k) nodes[k] = {k % 2 ? big : -big, k % 2 ? -big : big};
    const std::string text = velmora::writeNodeText(nodes);
    EXPECT_LT(text.size(), 1000u);
    Nodes back = initialNodes();
    EXPECT_TRUE(velmora::readNodeText(text, back));
    for (size_t k = 0; k < nodes.size(); ++k) {
        // Reading multiplies by ten again, which returns the values to the edge of the float
        // range, where a slip would give infinity.
        EXPECT_TRUE(std::isfinite(back[k].x) && std::isfinite(back[k].y)) << k;
    }
}

TEST(NodeText, PublishedNodesReadBackToTheSameNodes)
{
    Nodes nodes = initialNodes();
    nodes[1] = {12.5f, 0.0f};
    nodes[2] = {31.25f, 62.5f};
    nodes[8] = {250.0f, 100.0f};
    // Starts from zeros, not from the initial shape, so a node the reader skipped would fail the
    // comparison.
    Nodes back{};
    ASSERT_TRUE(velmora::readNodeText(velmora::writeNodeText(nodes), back));
    for (size_t k = 0; k < nodes.size(); ++k) {
        // Five decimals of a text unit are off by at most 0.000005, which is 0.00005 in node
        // units, within the tolerance.
        EXPECT_NEAR(back[k].x, nodes[k].x, 1e-4) << k;
        EXPECT_NEAR(back[k].y, nodes[k].y, 1e-4) << k;
    }
    EXPECT_EQ(back[0].y, 100.0f);  // "-0.00000" is the bottom again
    EXPECT_EQ(back[1].y, 0.0f);    // "10.00000" the top
}

TEST(NodeText, ReadingTakesWhatTheTextReaches)
{
    struct Case {
        const char* name;
        std::string text;
        // The expected return value. It does not say whether nodes changed: the text with a
        // trailing space stores node 0 and still returns false.
        bool regenerates;
        // In node units: x is ten times the text, y is (10 - level) * 10, so "(1.5,2.5)" becomes
        // {15, 75}.
        std::vector<std::pair<size_t, EnvelopeNode>> changed;  // nodes that differ from the initial ones
    };
    // In "(5)" the level is read from the start of the text, where the bracket is no number and
    // counts as 0, hence y 100. In ",3(4)" x is the 4 after the bracket and the level the 3 after
    // the comma, hence {40, 70}.
    const Case cases[] = {
        {"the default text is the initial shape", std::string(velmora::kDefaultNodeText), true, {}},
        {"an empty text stands for the default", "", true, {}},
        {"fewer groups change the first nodes", "(0.5,10)(1.5,2.5)", true, {{0, {5, 0}}, {1, {15, 75}}}},
        {"a trailing space keeps the parameters", "(0.5,10) ", false, {{0, {5, 0}}}},
        {"letters read as 0", "(abc,5)", true, {{0, {0, 50}}}},
        {"no closing bracket changes nothing", "(1,5(2,5", false, {}},
        {"a closing bracket first changes nothing", ")(1,5)", false, {}},
        {"no comma: x runs to the end, y from the start", "(5)", true, {{0, {50, 100}}}},
        {"a comma before the bracket", ",3(4)", true, {{0, {40, 70}}}},
        {"white space before numbers", "( 1 ,\t2)", true, {{0, {10, 80}}}},
        {"the tenth group is not stored",
         "(0,0)(1,0)(2,0)(3,0)(4,0)(5,0)(6,0)(7,0)(8,5)(9,9)", true, {{8, {80, 50}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader writes in place, so nodes the text does not reach must keep these values.
        Nodes nodes = initialNodes();
        EXPECT_EQ(velmora::readNodeText(c.text, nodes), c.regenerates);
        Nodes expected = initialNodes();
        for (const auto& [k, node] : c.changed) expected[k] = node;
        for (size_t k = 0; k < nodes.size(); ++k) {
            EXPECT_FLOAT_EQ(nodes[k].x, expected[k].x) << k;
            EXPECT_FLOAT_EQ(nodes[k].y, expected[k].y) << k;
        }
    }
}

TEST(TailColour, MovesTheBackgroundTowardTheLineBrightness)
{
    struct Case {
        int32_t bkgd, line, previous, tail;
    };
    // The step is 60, or 0x3C, on each byte: 0xFF becomes 0xC3 and 0x27 becomes 0x63. A wrapping
    // byte does not carry into its neighbour: 0xC8 + 0x3C is 0x104, which leaves 0x04 while the
    // top byte stays 0x3C.
    const Case cases[] = {
        {0xFFFFFF, 0xFFD200, 0x123456, 0xC3C3C3},            // darker, 60 off each byte
        {0x272727, 0xFFD200, 0x123456, 0x636363},            // lighter, 60 on
        {0x3C3C3C, 0x000000, 0x123456, 0x000000},            // no byte goes below 0
        {0x00C8C8, 0xFFFFFF, 0x123456, 0x3C0404},            // bytes above 195 wrap
        {static_cast<int32_t>(0x80000000), 0xFFD200, 0x123456, 0x123456},  // negative: unchanged
        {-1, 0, 0x0A0B0C, 0x0A0B0C},
    };
    for (const Case& c : cases) EXPECT_EQ(velmora::tailColour(c.bkgd, c.line, c.previous), c.tail) << std::hex << c.bkgd;
}
