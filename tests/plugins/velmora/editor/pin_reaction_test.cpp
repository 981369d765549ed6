// How the editor follows each pin the host reports, and the node text on pin "nodes".
#include <filesystem>

#include "editor_fixture.h"

namespace {

const std::string kFlatParams44100 = repeated("0.,4410,", 8);

}  // namespace

TEST_F(EditorHost, EachPinReportAsksForARedrawOrNot)
{
    struct Case {
        const char* pin;
        const char* value;
        bool redraw;
    };
    const Case cases[] = {
        {"Sustain Seg", "2", true},      {"End Seg", "5", true},        {"Invert", "1", false},
        {"Amp/Mod", "1", false},         {"Horiz Zoom", "3", false},    {"Horiz Zoom", "0", false},
        {"Horiz Scroll Offset", "40", false}, {"Load", "1", false},    {"Load", "0", true},
        {"Save", "1", false},            {"Save", "0", false},          {"File Name", "other.tr8", false},
        {"Bkgd RGB", "255", true},       {"Text RGB", "255", true},     {"Line RGB", "255", true},
        {"Node RGB", "255", true},       {"EnvParams", "1.,1.,", false},
    };
    start(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pin) + "=" + c.value);
        const int64_t before = editor->redrawRequests();
        set(c.pin, c.value);
        EXPECT_EQ(editor->redrawRequests() - before, c.redraw ? 1 : 0);
    }
}

TEST_F(EditorHost, PinsTheEditorDoesNotFollowCauseNoRequestAtAll)
{
    start(false);
    editor->clearRequests();
    for (int32_t pin : {0, 5, 6, 17, -1, 1000}) editor->dispatch(EditorPinChanged, pin);
    EXPECT_TRUE(editor->requests().empty());
}

TEST_F(EditorHost, EndSegChangeRegeneratesTheParametersForTheNewEndStage)
{
    start(false);
    set("End Seg", "2");
    EXPECT_EQ(text("EnvParams"), repeated("0.,4410,", 3) + repeated("0.,0,", 5));
}

TEST_F(EditorHost, ZoomOfZeroOrLessFromTheHostBecomesOneOnThePin)
{
    for (const char* zoom : {"0", "-2", "nan", "-inf"}) {
        SCOPED_TRACE(zoom);
        start(false);
        set("Horiz Zoom", zoom);
        EXPECT_EQ(real("Horiz Zoom"), 1.0f);
    }
}

TEST_F(EditorHost, ZoomFromTheHostScalesTheNextNodeDrag)
{
    start(false);
    set("Horiz Zoom", "2");
    // 20 pixels of a 200-pixel area at zoom 2 are 5 time units.
    gesture("drag node 2 by 20,0");
    EXPECT_NE(text("nodes").find(")(2.50000,-0.00000)("), std::string::npos) << text("nodes");
}

TEST_F(EditorHost, SustainStageFromTheHostMovesLaterNodesByTheGap)
{
    start(false);
    set("Sustain Seg", "0");
    // Node 2 now sits 30 % of the width right of its time: where it used to be, nothing.
    editor->mouseDown(40, 100, MouseLeftButton);
    editor->mouseMove(40, 50, MouseLeftButton);
    editor->mouseUp(40, 50, MouseLeftButton);
    EXPECT_EQ(text("nodes"), kDefaultNodes);
    gesture("drag node 2 by 0,-50");
    EXPECT_NE(text("nodes").find(")(2.00000,5.00000)("), std::string::npos) << text("nodes");
}

TEST_F(EditorHost, FileNameIsResolvedOnlyWhenItChanges)
{
    start(false);
    editor->setFileDirectory("/patches");
    editor->clearRequests();
    set("File Name", "bass.tr8");
    auto resolved = requests(EditorHostResolveFileName);
    ASSERT_EQ(resolved.size(), 1u);
    EXPECT_EQ(resolved[0].value, 300);
#if !defined(_WIN32)
    EXPECT_EQ(resolved[0].text, "/patches/bass.tr8");
#endif
    set("File Name", "bass.tr8");
    EXPECT_EQ(requests(EditorHostResolveFileName).size(), 1u);
}

TEST_F(EditorHost, FileNamesLongerThanTheBuffersAreHandledWithoutOverrun)
{
    start(false);
    for (size_t length : {259u, 260u, 299u, 300u, 1000u}) {
        SCOPED_TRACE(length);
        editor->clearRequests();
        set("File Name", std::string(length, 'n'));
        const auto resolved = requests(EditorHostResolveFileName);
        ASSERT_EQ(resolved.size(), 1u);
        EXPECT_EQ(resolved[0].value, 300);
        // The title buffer holds 259 characters: the host sees at most that many.
        EXPECT_LE(resolved[0].text.size(), 299u);
    }
}

// A path as the host writes it into the editor's UTF-16 buffer.
std::u16string unitsOf(const std::filesystem::path& path)
{
#if defined(_WIN32)
    const std::wstring wide = path.wstring();
    return std::u16string(wide.begin(), wide.end());
#else
    std::u16string units;
    for (char c : path.string()) units += static_cast<char16_t>(static_cast<unsigned char>(c));
    return units;
#endif
}

TEST_F(EditorHost, TheHostResolvesANameOnlyWithinTheBufferItIsGiven)
{
    start(false);
    const std::filesystem::path folder = std::filesystem::current_path() / "patches";
    editor->setFileDirectory(folder.string());
    const std::u16string full = unitsOf((folder / "x.tr8").lexically_normal());
    const std::u16string absolute = unitsOf((folder / "abs.tr8").lexically_normal());
    struct Case {
        const char* what;
        std::u16string name;
        size_t capacity;
        bool terminated;
        std::u16string resolved;  // empty: the buffer is left as it was
    };
    const Case cases[] = {
        {"room for the full path", u"x.tr8", full.size() + 1, true, full},
        {"one unit short of it", u"x.tr8", full.size(), true, u""},
        {"a name without its terminator, read no further than the capacity", u"x.tr8", 5, false, u""},
        {"a full name stays itself", absolute, absolute.size() + 1, true, absolute},
        {"nothing to resolve", u"", 10, true, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer, then guard units the host must never touch.
        std::u16string buffer(c.capacity + 8, u'g');
        std::copy(c.name.begin(), c.name.end(), buffer.begin());
        if (c.terminated) buffer[c.name.size()] = 0;
        const std::u16string before = buffer;
        const se_answer answer = editor->onHostCall(EditorHostResolveFileName, 0, static_cast<int32_t>(c.capacity),
                                                    buffer.data(), 0.0f);
        EXPECT_EQ(answer, c.resolved.empty() ? 0 : 1);
        std::u16string expected = before;
        if (!c.resolved.empty()) {
            std::copy(c.resolved.begin(), c.resolved.end(), expected.begin());
            expected[c.resolved.size()] = 0;
        }
        EXPECT_TRUE(buffer == expected);
    }
}

TEST_F(EditorHost, NodeTextFromTheHostIsReadAndSentAsParameters)
{
    struct Case {
        const char* nodes;
        std::string params;  // empty: the parameters stay as they were
    };
    const Case cases[] = {
        // Fewer groups, ending right after ")": the first nodes change, parameters follow.
        {"(0,0)(1,10)", "1.,2.267574e-004,0.,-2.267574e-004," + repeated("0.,4410,", 6)},
        // Anything after the last ")" keeps the old parameters.
        {"(0,0)(1,10) ", ""},
        {"(0,0)(1,10)x", ""},
        // No ")" at all changes nothing.
        {"(0,0(1,10", ""},
        // Letters for x read as 0; here node 1 lands on node 0's time, a zero-length stage.
        {"(0,0)(abc,5)", "0.5,0.,0.,-5.668934e-005," + repeated("0.,4410,", 6)},
        // More than nine groups: the tenth is not stored anywhere.
        {"(0,0)(1,10)(2,0)(3,0)(4,0)(5,0)(6,0)(7,0)(8,0)(9,10)", "1.,2.267574e-004,0.,-2.267574e-004," + repeated("0.,4410,", 6)},
        // Numbers beyond the float range or not finite count as 0.
        {"(0,0)(inf,nan)(1e300,-1e300)", "0.,0,0.,0,0.,13230," + repeated("0.,4410,", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nodes);
        start(false);
        set("nodes", c.nodes);
        EXPECT_EQ(text("EnvParams"), c.params.empty() ? kFlatParams44100 : c.params);
    }
}

TEST_F(EditorHost, TheEditorsOwnNodeWriteIsNotReadBack)
{
    start(false);
    editor->clearRequests();
    gesture("press 20,100");
    for (int y = 98; y >= 80; y -= 2) editor->mouseMove(21, y, 0);
    gesture("release 21,80");
    // One parameter text per move, each followed by the node text; a re-read of the
    // node text would have regenerated the parameters once more per move.
    const auto params = requests(EditorHostSetPinText, 6);
    const auto nodes = requests(EditorHostSetPinText, 7);
    EXPECT_EQ(params.size(), 10u);
    EXPECT_EQ(nodes.size(), 10u);
    std::vector<int32_t> order;
    for (const auto& r : editor->requests())
        if (r.opcode == EditorHostSetPinText) order.push_back(r.index);
    for (size_t i = 0; i + 1 < order.size(); i += 2) {
        EXPECT_EQ(order[i], 6);
        EXPECT_EQ(order[i + 1], 7);
    }
}
