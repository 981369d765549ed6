// The editor dispatcher: which operation each opcode reaches, with which arguments.
#include <gtest/gtest.h>

#include <vector>

#include "framework/se_gui_base.h"
#include "support/bits.h"

namespace {

using test_support::floatOfBits;

// One operation as the editor received it. Arguments an operation does not have stay 0 or null, so
// the table test can compare every field whatever the opcode.
struct Call {
    std::string what;
    int32_t a = 0, b = 0, c = 0;
    const void* pointer = nullptr;
};

class Recorder : public se::SEGUI_base {
public:
    explicit Recorder(std::vector<Call>& calls) : SEGUI_base(nullptr, nullptr), m_calls(calls) {}
    ~Recorder() override { m_calls.push_back({"destroyed"}); }
    void initialise(bool restored) override { m_calls.push_back({"initialise", restored}); }
    void close() override { m_calls.push_back({"close"}); }
    void mouseDown(const WindowInfo* w, int32_t flags, se::Point p) override { m_calls.push_back({"down", flags, p.x, p.y, w}); }
    void mouseUp(const WindowInfo* w, int32_t flags, se::Point p) override { m_calls.push_back({"up", flags, p.x, p.y, w}); }
    void mouseMove(const WindowInfo* w, int32_t flags, se::Point p) override { m_calls.push_back({"move", flags, p.x, p.y, w}); }
    void audioMessage(int32_t id, int32_t bytes, const void* data) override { m_calls.push_back({"message", id, bytes, 0, data}); }
    // The owner is logged as 1 when the handle names this very editor, otherwise as 0.
    void pinChanged(const se::GuiPinHandle& pin) override { m_calls.push_back({"pin", pin.index(), pin.owner() == this}); }

private:
    // Written to even by the destructor, so the vector must outlive the editor; the tests declare
    // it first.
    std::vector<Call>& m_calls;
};

}  // namespace

TEST(EditorBase, OpcodesReachTheirOperations)
{
    std::vector<Call> calls;
    // Not deleted here: the close opcode at the end of the test destroys the editor, and a second
    // delete would be an error.
    auto* editor = new Recorder(calls);
    EditorRecord* record = editor->record();
    ASSERT_EQ(record->magic, EditorRecordMagic);
    ASSERT_EQ(record->object, editor);
    WindowInfo window{320, 240};
    const int marker = 7;
    struct Case {
        int32_t opcode, index, value;
        void* pointer;
        // Carries the mouse flags as raw bits, not as a number: the float whose bits are 0x9 must
        // arrive as flags 9.
        float opt;
        se_answer answer;
        Call expected;
    };
    // For the mouse, index and value are x and y. For an audio message, index is the byte count
    // and value the message id, the reverse of audioMessage's own order: index 4 with value
    // MessageOpen is expected as a = MessageOpen, b = 4. Initialise with index 2 gives false, so
    // not every non-zero index means restored.
    const Case cases[] = {
        {EditorInitialise, 1, 0, nullptr, 0, 0, {"initialise", 1}},
        {EditorInitialise, 0, 0, nullptr, 0, 0, {"initialise", 0}},
        {EditorInitialise, 2, 0, nullptr, 0, 0, {"initialise", 0}},
        {EditorMouseDown, 40, 25, &window, floatOfBits(0x9), 0, {"down", 9, 40, 25, &window}},
        {EditorMouseUp, 1, 2, &window, floatOfBits(0x2), 0, {"up", 2, 1, 2, &window}},
        {EditorMouseMove, -3, 4, &window, floatOfBits(0x1), 0, {"move", 1, -3, 4, &window}},
        {EditorAudioMessage, 4, MessageOpen, const_cast<int*>(&marker), 0, 0, {"message", MessageOpen, 4, 0, &marker}},
        {EditorPinChanged, 12, 0, nullptr, 0, 0, {"pin", 12, 1}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(record->dispatcher(record, c.opcode, c.index, c.value, c.pointer, c.opt), c.answer);
        // Ends the test when nothing was logged, since the checks below read calls[0].
        ASSERT_EQ(calls.size(), 1u) << c.opcode;
        EXPECT_EQ(calls[0].what, c.expected.what);
        EXPECT_EQ(calls[0].a, c.expected.a) << c.opcode;
        EXPECT_EQ(calls[0].b, c.expected.b) << c.opcode;
        EXPECT_EQ(calls[0].c, c.expected.c) << c.opcode;
        EXPECT_EQ(calls[0].pointer, c.expected.pointer) << c.opcode;
    }
    // The query and the hooks answer their defaults and reach nothing overridden here.
    calls.clear();
    for (int32_t opcode : std::initializer_list<int32_t>{EditorQuery10, EditorHook8, EditorHook9, EditorHook11, EditorHook12, EditorPaint, 13, 99, -1})
        EXPECT_EQ(record->dispatcher(record, opcode, 0, 0, &window, 0), 0) << opcode;
    EXPECT_TRUE(calls.empty());

    calls.clear();
    // The editor is gone after this call, so neither record nor editor may be used again.
    EXPECT_EQ(record->dispatcher(record, EditorClose, 0, 0, nullptr, 0), 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "close");
    EXPECT_EQ(calls[1].what, "destroyed");
}

TEST(EditorBase, ThePinHandleIsOneSlotSharedByEveryEditor)
{
    std::vector<Call> calls;
    Recorder first(calls), second(calls);
    se::GuiPinHandle& a = first.pinHandle(3);
    se::GuiPinHandle& b = second.pinHandle(4);
    EXPECT_EQ(&a, &b);
    // The second pinHandle call refilled the slot, so the reference kept from the first changed
    // with it: it was asked for pin 3 of first and now reads pin 4 of second.
    EXPECT_EQ(a.index(), 4);
    EXPECT_EQ(a.owner(), &second);
}
