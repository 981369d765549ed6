// Construction, initialise for new and restored patches, and the "open" message.
#include <cmath>
#include <cstring>
#include <limits>

#include "editor_fixture.h"

namespace {

// Starts an editor in a simulated host, then compares the requests it sent and the pin values it
// left behind. The first argument of start() selects a restored patch; pin values and an engine
// rate may follow. Many checks read the EnvParams text, which holds a pair of numbers for each of
// eight stages. For a flat stage the pair is the level and a length in samples: 100 ms at 44100 is
// 4410. A new rate shows up only once the text is regenerated, so the rate tests write End Seg
// before reading it.
const std::string kFlatParams44100 = repeated("0.,4410,", 8);

}  // namespace

TEST_F(EditorHost, ConstructionAsksTheHostTwiceAndAnswersAnEditorRecord)
{
    start(false);
    const auto& all = editor->requests();
    // Initialise adds requests of its own, so only a minimum is known; the check also guards the
    // two indexed reads below.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].opcode, EditorHostConstruction3);
    EXPECT_EQ(all[0].index, 100);
    EXPECT_EQ(all[0].value, 60);
    EXPECT_EQ(all[1].opcode, EditorHostConstruction4);
    EXPECT_EQ(all[1].index, 1);
    EXPECT_EQ(editor->record()->magic, EditorRecordMagic);
    EXPECT_EQ(editor->record()->revision, 1);
    EXPECT_NE(editor->record()->object, nullptr);
}

TEST_F(EditorHost, NewPatchWritesItsDefaultsInOrderBeforeReadingThem)
{
    start(false);
    // The editor's own writes of defaults, leaving out what the echoes of them cause.
    struct Write {
        int32_t opcode, pin, value;
        float opt;
        const char* text;
    };
    const Write expected[] = {
        {EditorHostSetPinValue, 1, 8, 0, nullptr},         {EditorHostSetPinValue, 2, 7, 0, nullptr},
        {EditorHostSetPinValue, 3, 0, 0, nullptr},         {EditorHostSetPinValue, 4, 0, 0, nullptr},
        {EditorHostSetPinText, 12, 0, 0, "Envelope001.tr8"}, {EditorHostSetPinListText, 12, 0, 0, "tr8"},
        {EditorHostSetPinValue, 13, 0x272727, 0, nullptr}, {EditorHostSetPinValue, 14, 0xFFFFFF, 0, nullptr},
        {EditorHostSetPinValue, 15, 0xFFD200, 0, nullptr}, {EditorHostSetPinValue, 16, 0xFFFFFF, 0, nullptr},
        {EditorHostSetPinValue, 8, 0, 1.0f, nullptr},      {EditorHostSetPinValue, 9, 0, 0.0f, nullptr},
    };
    std::vector<modhost::EditorRequest> writes;
    for (const auto& r : editor->requests()) {
        // Text requests count only for pin 12, which keeps the node and parameter texts out of the
        // comparison.
        const bool is_default = r.opcode == EditorHostSetPinValue || (r.index == 12 && (r.opcode == EditorHostSetPinText || r.opcode == EditorHostSetPinListText));
        if (is_default) writes.push_back(r);
        // Without this stop, value writes sent after the defaults would be collected too and upset
        // the count.
        if (r.opcode == EditorHostSetPinListText && r.index == 2) break;  // reading has begun
    }
    // Must be fatal: the loop below indexes expected by the position in writes.
    ASSERT_EQ(writes.size(), std::size(expected));
    for (size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writes[i].opcode, expected[i].opcode);
        EXPECT_EQ(writes[i].index, expected[i].pin);
        EXPECT_EQ(writes[i].value, expected[i].value);
        EXPECT_EQ(writes[i].opt, expected[i].opt);
        // Value writes have a null text in the table, which must not be compared as a string.
        if (expected[i].text) {
            EXPECT_EQ(writes[i].text, expected[i].text);
        }
    }

    // Stages are stored from zero, so end stage 7 is the eighth, while a sustain of 8 lies past
    // the last stage and means none, as the list text shows.
    EXPECT_EQ(integer("Sustain Seg"), 8);
    EXPECT_EQ(integer("End Seg"), 7);
    EXPECT_EQ(pin("Sustain Seg").list, "1=0,2=1,3=2,4=3,5=4,6=5,7=6,None=8");
    EXPECT_EQ(pin("End Seg").list, "1=0,2=1,3=2,4=3,5=4,6=5,7=6,8=7");
    EXPECT_EQ(text("File Name"), "Envelope001.tr8");
    EXPECT_EQ(pin("File Name").list, "tr8");
    EXPECT_EQ(real("Horiz Zoom"), 1.0f);
    // The empty node pin is seeded and read back, which sends the flat parameters.
    EXPECT_EQ(text("nodes"), kDefaultNodes);
    EXPECT_EQ(text("EnvParams"), kFlatParams44100);
    EXPECT_GT(editor->redrawRequests(), 0);
}

TEST_F(EditorHost, RestoredPatchWritesNothingButTheListsAndTheParameters)
{
    // End Seg 3 keeps four stages in use. Node levels run from 0 to 10, so stage 1 climbs by 1.0
    // over 4410 samples, a step of 1/4410 = 2.267574e-004, and stage 2 falls by 0.5, a step of
    // -1.133787e-004. Stage 3 does not change level, so its second number is the length 4410
    // instead of a step.
    start(true, {{"Sustain Seg", "2"},
                 {"End Seg", "3"},
                 {"Horiz Zoom", "2"},
                 {"Horiz Scroll Offset", "15"},
                 {"File Name", "kept.tr8"},
                 {"nodes", "(0.0,0.0)(1.0,10.0)(2.0,5.0)(3.0,5.0)(4.0,0.0)(5.0,0.0)(6.0,0.0)(7.0,0.0)(8.0,0.0)"}});
    EXPECT_TRUE(requests(EditorHostSetPinValue).empty());
    const auto texts = requests(EditorHostSetPinText);
    // The one text sent is the parameter string; the node text was supplied and is not written
    // back.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].index, 6);
    EXPECT_EQ(requests(EditorHostSetPinListText).size(), 2u);
    // Stage 1 rises to the top in 10 units; stage 2 falls to half; stage 3 holds;
    // stage 4 falls to the bottom; stages after the end stage are empty.
    EXPECT_EQ(text("EnvParams"), "1.,2.267574e-004,0.5,-1.133787e-004,0.5,4410,0.,-1.133787e-004," + repeated("0.,0,", 4));
    EXPECT_EQ(integer("Sustain Seg"), 2);
    EXPECT_EQ(real("Horiz Zoom"), 2.0f);
    EXPECT_EQ(real("Horiz Scroll Offset"), 15.0f);
    EXPECT_EQ(text("File Name"), "kept.tr8");
}

TEST_F(EditorHost, RestoredPatchWithoutNodesIsSeededWithTheDefaultShape)
{
    // End Seg 7 puts all eight stages in use, so the seeded shape gives eight lengths of 4410. A
    // lower end stage would leave pairs of zero length at the tail.
    start(true, {{"End Seg", "7"}, {"Horiz Zoom", "1"}});
    EXPECT_EQ(text("nodes"), kDefaultNodes);
    EXPECT_EQ(text("EnvParams"), kFlatParams44100);
}

TEST_F(EditorHost, RestoredViewThatCannotBeUsedIsMendedAndWrittenBack)
{
    struct Case {
        const char* zoom;
        const char* scroll;
        float zoom_after, scroll_after;
    };
    // Zoom and scroll are mended separately. A zoom that is zero, negative or not finite becomes 1
    // and a scroll that is not finite becomes 0, while a usable partner survives: "nan" with "5"
    // gives 1 and 5, "0.5" with "nan" gives 0.5 and 0.
    const Case cases[] = {
        {"0", "0", 1.0f, 0.0f},   {"-3", "12", 1.0f, 12.0f}, {"nan", "5", 1.0f, 5.0f},
        {"inf", "inf", 1.0f, 0.0f}, {"0.5", "nan", 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zoom) + " " + c.scroll);
        start(true, {{"Horiz Zoom", c.zoom}, {"Horiz Scroll Offset", c.scroll}});
        EXPECT_EQ(real("Horiz Zoom"), c.zoom_after);
        EXPECT_EQ(real("Horiz Scroll Offset"), c.scroll_after);
        // A node drag after the mend moves by finite amounts.
        gesture("drag node 8 by -20,-10");
        EXPECT_EQ(text("EnvParams").find("nan"), std::string::npos) << text("EnvParams");
        EXPECT_EQ(text("EnvParams").find("inf"), std::string::npos) << text("EnvParams");
    }
}

TEST_F(EditorHost, EngineOpenMessageSetsTheRateOfTheNextParameters)
{
    // The engine opens first, but its message reaches the editor after initialise, which
    // has already regenerated at the construction rate; the next regeneration follows
    // the engine.
    start(false, {}, 96000.0f);
    EXPECT_EQ(text("EnvParams"), repeated("0.,4410,", 8));
    set("End Seg", "7");
    // End Seg was 7 already; writing the same value still regenerates, now with 96000 * 0.1 = 9600
    // samples a stage.
    EXPECT_EQ(text("EnvParams"), repeated("0.,9600,", 8));
}

TEST_F(EditorHost, OpenMessageChangesOnlyTheNextRegeneration)
{
    start(false);
    // Drops the requests made during startup, so the emptiness check below concerns the message
    // alone.
    editor->clearRequests();
    const float rate = 48000.0f;
    editor->sendMessage(MessageOpen, 4, &rate);
    EXPECT_TRUE(editor->requests().empty());  // nothing regenerated by the message itself
    set("End Seg", "7");
    EXPECT_EQ(text("EnvParams"), repeated("0.,4800,", 8));
}

TEST_F(EditorHost, OpenMessageWithoutAUsableRateIsIgnored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first value is a usable rate, so the cases pointing at it can be refused only for their
    // size or identifier. Had it been taken, the stages would read 2205.
    const float values[] = {22050.0f, nan, inf, -inf, 0.0f, -44100.0f};
    struct Case {
        int32_t identifier, bytes;
        const float* data;
    };
    const Case cases[] = {
        {MessageOpen, 4, nullptr},         // no address
        {MessageOpen, 3, &values[0]},      // too short
        {MessageOpen, 0, &values[0]},      //
        {MessageOpen, -4, &values[0]},     //
        {MessageOpen + 1, 4, &values[0]},  // another message
        {MessageOpen, 4, &values[1]},      // not finite or not positive
        {MessageOpen, 4, &values[2]},      {MessageOpen, 4, &values[3]},
        {MessageOpen, 4, &values[4]},      {MessageOpen, 4, &values[5]},
    };
    // One editor serves all the cases, so a rate wrongly accepted would also spoil the cases after
    // it.
    start(false);
    for (const Case& c : cases) {
        // The null case has nothing to dereference and prints -1 instead.
        SCOPED_TRACE(testing::Message() << c.identifier << " " << c.bytes << " " << (c.data ? *c.data : -1.0f));
        editor->sendMessage(c.identifier, c.bytes, c.data);
        set("End Seg", "7");
        // Meaningful only after the End Seg write: without a regeneration the old text would match
        // even if the rate had changed.
        EXPECT_EQ(text("EnvParams"), kFlatParams44100);
    }
}
