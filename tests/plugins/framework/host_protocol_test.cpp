// The host's side of the protocol, which modhost and the DAW adapter both answer through:
// each request reaches the service it names with what it carries, and nothing a module
// gets wrong (a pin that does not exist, a null pointer, a buffer without its zero)
// reaches a service.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/host/module_protocol.h"
#include "framework/host/requests.h"

namespace {

using se::host::EditorServices;
using se::host::FileNameBuffer;
using se::host::PinNumber;

// Records every service call as a line.
class RecordingAudio : public se::host::AudioServices {
public:
    // A row of the table compares this whole list, so a request that reached two services, or the
    // wrong one, fails as surely as one that reached none.
    std::vector<std::string> calls;
    // Only its address matters: the pin buffer request must answer with this very pointer, carried
    // as an integer.
    float buffer[4] = {};

    void outputStatus(int32_t slot, int32_t status, int32_t stamp) override
    {
        calls.push_back("status " + std::to_string(slot) + " " + std::to_string(status) + " " + std::to_string(stamp));
    }
    void textWanted(int32_t pin) override { calls.push_back("text " + std::to_string(pin)); }
    // The comma operator records the call first and then yields the answer. 777 differs from the 0
    // of an unserved request, so a lost return value shows.
    int32_t sampleClock() override { return calls.push_back("clock"), 777; }
    float* slotBuffer(int32_t slot) override
    {
        calls.push_back("buffer " + std::to_string(slot));
        // Slot 1 alone has a buffer. Any other slot, such as 9 in the table, gives null, which
        // must come back as the answer 0 although the service was asked.
        return slot == 1 ? buffer : nullptr;
    }
    void sleepRequested() override { calls.push_back("sleep"); }
    int32_t pinSlotCount() override { return calls.push_back("count"), 5; }
    void messageToEditor(int32_t identifier, const void* data, int32_t bytes) override
    {
        // The pointer is logged as "data" or "null", not as an address, so that the expected line
        // can be a fixed string.
        calls.push_back("message " + std::to_string(identifier) + " " + (data ? "data" : "null") + " " +
                        std::to_string(bytes));
    }
    void processChanged() override { calls.push_back("process changed"); }
};

// Runs one table of requests through serveAudioRequest and checks both ends of each: the answer
// given to the module and the single service call, if any, that it led to.
TEST(AudioRequests, EachOpcodeReachesItsServiceWithWhatItCarries)
{
    char payload[8] = {};
    struct Case {
        int32_t opcode, index, value;
        void* pointer;
        se_answer answer;
        const char* call;  // null: no service is asked
    };
    // Must be declared before the table, because a row there takes the address of its buffer as
    // the expected answer.
    RecordingAudio audio;
    // What index, value and pointer mean depends on the opcode. For a pin status the pointer
    // carries the stamp as a number, so 1234 comes out as the last figure of "status 3 1 1234".
    // For a message the value is the identifier and the index is the byte count: 4 with a payload
    // gives "data 4", while -4 with the same payload gives "null 0". Opcodes 1 and 99 answer 0 and
    // ask nothing.
    const Case cases[] = {
        {AudioHostSetPinStatus, 3, PinChangedOnce, reinterpret_cast<void*>(intptr_t{1234}), 0, "status 3 1 1234"},
        {AudioHostTextPinValue, 6, 0, nullptr, 0, "text 6"},
        {AudioHostSampleClock, 0, 0, nullptr, 777, "clock"},
        {AudioHostPinBuffer, 1, 0, nullptr, reinterpret_cast<se_answer>(audio.buffer), "buffer 1"},
        {AudioHostPinBuffer, 9, 0, nullptr, 0, "buffer 9"},
        {AudioHostSleep, 0, 0, nullptr, 0, "sleep"},
        {AudioHostPinCount, 0, 0, nullptr, 5, "count"},
        {AudioHostMessageToEditor, 4, MessageOpen, payload, 0, "message 1852141679 data 4"},
        // No data without both a pointer and a positive count.
        {AudioHostMessageToEditor, 4, 7, nullptr, 0, "message 7 null 0"},
        {AudioHostMessageToEditor, -4, 7, payload, 0, "message 7 null 0"},
        {AudioHostProcessChanged, 0, 0, nullptr, 0, "process changed"},
        {1, 0, 0, nullptr, 0, nullptr},
        {99, 0, 0, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        // One recorder serves all rows, so the calls of the row before must go first.
        audio.calls.clear();
        EXPECT_EQ(se::host::serveAudioRequest(audio, c.opcode, c.index, c.value, c.pointer), c.answer);
        if (c.call)
            EXPECT_EQ(audio.calls, std::vector<std::string>{c.call});
        else
            EXPECT_TRUE(audio.calls.empty());
    }
}

// Three pins: 0 Text, 1 Float, 2 Int, 3 Audio; a store the requests read and write.
class StoreEditor : public EditorServices {
public:
    int32_t types[4] = {PinText, PinFloat, PinInt, PinAudio};
    std::string texts[4] = {"zero", "", "", ""};
    // Each entry is the integer, then the float. The two halves hold different values, so a test
    // can tell which half was read or written: pin 2 answers 42 when read as an integer, and 9.0f
    // would betray a read of the wrong half.
    PinNumber numbers[4] = {{}, {11, 1.5f}, {42, 9.0f}, {0, -2.0f}};
    std::vector<std::string> calls;
    // What the host turns a file name into; the file name test sets it anew for each case.
    std::u16string resolved_to = u"/full/name.tr8";

    void redrawRequested() override { calls.push_back("redraw"); }
    // The answer -1 stands for a pin that does not exist. The other methods index their arrays
    // without a check, so the request layer has to ask this first and stop at -1.
    int32_t pinDataType(int32_t pin) override { return pin >= 0 && pin < 4 ? types[pin] : -1; }
    void pinTextWritten(int32_t pin, const char* text) override
    {
        calls.push_back("text " + std::to_string(pin));
        // Copies the text, so the store does not depend on the module's buffer after the call.
        texts[pin] = text;
    }
    // The pointer stays good only until this pin's text is next written.
    const char* pinText(int32_t pin) override { return texts[pin].c_str(); }
    PinNumber pinNumber(int32_t pin) override { return numbers[pin]; }
    void pinNumberWritten(int32_t pin, PinNumber number) override
    {
        calls.push_back("number " + std::to_string(pin));
        numbers[pin] = number;
    }
    void pinListWritten(int32_t pin, const char* list) override
    {
        calls.push_back("list " + std::to_string(pin) + " " + list);
    }
    bool resolveFileName(FileNameBuffer& name) override
    {
        // Logs the length of the name as the buffer object sees it, which shows where reading
        // stopped: "a.tr8" gives "resolve 5".
        calls.push_back("resolve " + std::to_string(name.name().size()));
        // False when the new name and its zero do not fit. That result becomes the answer to the
        // module, 1 or 0.
        return name.replace(std::u16string_view(resolved_to));
    }
};

// Fills in the arguments a request does not use, so a test spells out just those that matter to
// it.
se_answer serve(StoreEditor& editor, int32_t opcode, int32_t index, int32_t value = 0, void* pointer = nullptr,
                float opt = 0.0f)
{
    return se::host::serveEditorRequest(editor, opcode, index, value, pointer, opt);
}

// Sends seven writes that must all be refused, then four that must pass, against one store. The
// log is checked once after the refused ones, since any that slipped through would have left a
// line.
TEST(EditorRequests, WritesReachOnlyPinsOfTheTypeTheyName)
{
    StoreEditor editor;
    char text[] = "new";
    // A text only for a Text pin; a number for neither Text nor Audio; nothing for a pin
    // that does not exist or without a pointer.
    serve(editor, EditorHostSetPinText, 1, 0, text);
    // Pin 7 has the data type -1, so the text is dropped before texts[7] could be touched.
    serve(editor, EditorHostSetPinText, 7, 0, text);
    serve(editor, EditorHostSetPinText, 0, 0, nullptr);
    serve(editor, EditorHostSetPinValue, 0, 5);
    serve(editor, EditorHostSetPinValue, 3, 5);
    serve(editor, EditorHostSetPinValue, -1, 5);
    serve(editor, EditorHostSetPinListText, 9, 0, text);
    EXPECT_TRUE(editor.calls.empty());

    serve(editor, EditorHostSetPinText, 0, 0, text);
    EXPECT_EQ(editor.texts[0], "new");
    // A Float pin takes the float, keeping its stored integer; any other the integer.
    serve(editor, EditorHostSetPinValue, 1, 77, nullptr, 0.25f);
    // The same two values go to an Int pin: it takes 77 and keeps its stored 9.0f, the mirror of
    // the Float pin above.
    serve(editor, EditorHostSetPinValue, 2, 77, nullptr, 0.25f);
    EXPECT_EQ(editor.numbers[1].integer, 11);
    EXPECT_EQ(editor.numbers[1].real, 0.25f);
    EXPECT_EQ(editor.numbers[2].integer, 77);
    EXPECT_EQ(editor.numbers[2].real, 9.0f);
    serve(editor, EditorHostSetPinListText, 2, 0, text);
    // The full log in order also proves that each accepted write reached the store exactly once,
    // and that an Int pin accepts a list text.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"text 0", "number 1", "number 2", "list 2 new"}));
}

TEST(EditorRequests, ReadsAnswerAsTheirPinTypeHoldsTheValue)
{
    StoreEditor editor;
    // A pattern no pin holds, so that a refused read which wrote something anyway can be seen.
    uint32_t word = 0xDEADBEEF;
    EXPECT_EQ(serve(editor, EditorHostPinValue, 1, 0, &word), 1);
    // The value travels as a 32-bit word, so a float arrives as its bit pattern and is not
    // converted to the integer 1.
    EXPECT_EQ(word, std::bit_cast<uint32_t>(1.5f));
    EXPECT_EQ(serve(editor, EditorHostPinValue, 3, 0, &word), 1);  // an Audio pin's constant is a float
    EXPECT_EQ(word, std::bit_cast<uint32_t>(-2.0f));
    EXPECT_EQ(serve(editor, EditorHostPinValue, 2, 0, &word), 1);
    EXPECT_EQ(word, 42u);
    word = 0xDEADBEEF;
    // Pin 4 is the first index past the store. The answer 0 tells the module that nothing was
    // written, and the word must still hold the pattern afterwards.
    EXPECT_EQ(serve(editor, EditorHostPinValue, 4, 0, &word), 0);
    EXPECT_EQ(serve(editor, EditorHostPinValue, 2, 0, nullptr), 0);
    EXPECT_EQ(word, 0xDEADBEEF);

    // The answer is an integer wide enough for a pointer, so the text comes back through a cast.
    EXPECT_STREQ(reinterpret_cast<const char*>(serve(editor, EditorHostPinText, 0)), "zero");
    // Every index has a text to read, if an empty one.
    for (int32_t pin : {-1, 4, 1000}) {
        const auto* text = reinterpret_cast<const char*>(serve(editor, EditorHostPinText, pin));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
    }
}

// StoreEditor overrides nothing for the capture, so its state is kept by EditorServices itself.
// The test walks it from free to captured and back to free.
TEST(EditorRequests, TheMouseCaptureIsTheHostsToHold)
{
    StoreEditor editor;
    WindowInfo area{10, 10};
    EXPECT_EQ(serve(editor, EditorHostIsMouseCaptured, 0, 0, &area), 0);
    serve(editor, EditorHostCaptureMouse, 0, 0, &area);
    EXPECT_TRUE(editor.mouseCaptured());
    EXPECT_EQ(serve(editor, EditorHostIsMouseCaptured, 0, 0, &area), 1);
    serve(editor, EditorHostReleaseMouse, 0, 0, &area);
    EXPECT_EQ(serve(editor, EditorHostIsMouseCaptured, 0, 0, &area), 0);
    serve(editor, EditorHostRedraw, 0);
    // Redraw is the only one of these requests that leaves a line; capturing, asking and releasing
    // reach no recorded service.
    EXPECT_EQ(editor.calls, std::vector<std::string>{"redraw"});
}

TEST(EditorRequests, AFileNameIsReadWithinItsBufferAndRewrittenOnlyWhereItFits)
{
    struct Case {
        const char* name;
        // Names with a zero inside are built with an explicit length, because a plain literal
        // would end at the first zero and lose the units behind it.
        std::u16string units;   // the editor's buffer as it hands it over
        // Given to the request apart from the real size of the buffer, so a case can claim less
        // room than there is.
        int32_t capacity;
        std::u16string resolved_to;
        se_answer answer;
        const char* call;       // null: the host is not asked
        std::u16string after;   // the buffer's first units afterwards
    };
    // The limits in numbers: "/abc" needs 4 units and a zero, 5 in all, so a capacity of 4 refuses
    // it and leaves "ab" as it was. "/ab" needs 4 and fits exactly. In "unterminated" the buffer
    // has 8 units but the capacity is 4, so the host sees a name of 4. An empty name, or a
    // capacity of zero or below, is answered 0 without asking the host.
    const Case cases[] = {
        {"resolved", std::u16string(u"a.tr8\0zzzzzzzzzzzzzzz", 21), 21, u"/x/a.tr8", 1, "resolve 5",
         std::u16string(u"/x/a.tr8\0", 9)},
        // No zero within the capacity: the name ends at the capacity, never past it.
        {"unterminated", u"abcdefgh", 4, u"/y", 1, "resolve 4", std::u16string(u"/y\0", 3)},
        // A full name and its zero must fit the capacity.
        {"too long", std::u16string(u"ab\0z", 4), 4, u"/abc", 0, "resolve 2", std::u16string(u"ab\0z", 4)},
        {"just fits", std::u16string(u"ab\0z", 4), 4, u"/ab", 1, "resolve 2", std::u16string(u"/ab\0", 4)},
        {"empty", std::u16string(u"\0abc", 4), 4, u"/x", 0, nullptr, std::u16string(u"\0abc", 4)},
        {"no capacity", u"abc", 0, u"/x", 0, nullptr, u"abc"},
        {"negative capacity", u"abc", -5, u"/x", 0, nullptr, u"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreEditor editor;
        editor.resolved_to = c.resolved_to;
        // A copy, because the request rewrites the name in place and the checks below still need
        // the original units.
        std::u16string buffer = c.units;
        EXPECT_EQ(serve(editor, EditorHostResolveFileName, 0, c.capacity, buffer.data()), c.answer);
        // Compares just the leading units, which include the closing zero where a name was
        // written; what lies behind it is left open.
        EXPECT_EQ(buffer.substr(0, c.after.size()), c.after);
        EXPECT_EQ(buffer.size(), c.units.size());
        if (c.call)
            EXPECT_EQ(editor.calls, std::vector<std::string>{c.call});
        else
            EXPECT_TRUE(editor.calls.empty());
    }
    StoreEditor editor;
    // A null buffer is refused whatever capacity is claimed for it.
    EXPECT_EQ(serve(editor, EditorHostResolveFileName, 0, 300, nullptr), 0);
    EXPECT_TRUE(editor.calls.empty());
}

TEST(FileNameBuffer, BytesAreOneAUnitAndWiderUnitsAQuestionMark)
{
    std::u16string units = u"a\u00e9\u4e2db";
    // The closing zero is pushed on so that it counts in size(): the capacity is 5 and the name is
    // 4 units long.
    units.push_back(0);
    FileNameBuffer name(units.data(), static_cast<int32_t>(units.size()));
    char bytes[8] = {};
    // Four units give four bytes. U+00E9 fits in one byte and stays 0xE9, while U+4E2D does not
    // and becomes a question mark.
    ASSERT_EQ(name.nameBytes(bytes, sizeof bytes), 4u);
    EXPECT_EQ(std::string(bytes, 4), "a\xe9?b");
    EXPECT_EQ(name.nameBytes(bytes, 2), 2u);  // never more than the room given
    // The byte overload of replace: two bytes widen to two units plus a zero, which fits the
    // capacity of 5.
    ASSERT_TRUE(name.replace(std::string_view("/\xe9")));
    EXPECT_EQ(units[0], u'/');
    EXPECT_EQ(units[1], u'\u00e9');  // a byte above 0x7F is one unit, not sign-extended
    EXPECT_EQ(units[2], 0);
}

// Drives the guard with a callback that calls itself through the guard without end, so the depth
// reached is the guard's own limit.
TEST(EchoGuard, NestedEchoesStopAtTheMostDepthAndAThrowUnwindsIt)
{
    se::host::EchoGuard guard;
    int deepest = 0;
    int depth = 0;
    // Captures itself by reference, which is why it is a named std::function and not a plain
    // lambda. It has no stop condition of its own; it returns only because the guard at some point
    // no longer calls it.
    std::function<void()> echo = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        guard(echo);
        --depth;
    };
    guard(echo);
    EXPECT_EQ(deepest, se::host::EchoGuard::kMostDepth);

    // A throw leaves the guard by a path other than the normal return. If the level it took were
    // not given back, the second run would stop one short of kMostDepth.
    EXPECT_THROW(guard([] { throw std::runtime_error("no memory"); }), std::runtime_error);
    deepest = depth = 0;
    guard(echo);
    EXPECT_EQ(deepest, se::host::EchoGuard::kMostDepth);
}

// Reads the same four rows as both generations and compares the slot given to each row, since the
// two number their pins differently.
TEST(PinRows, EachGenerationGivesTheSlotsItsModulesHold)
{
    const int32_t flags[] = {0, PinFlagEditorPin, PinFlagEditorPin | PinFlagAlsoAudio, PinFlagRepeatLast, 0};
    struct Row {
        int declared;
        // -1 for a row that takes no slot.
        int32_t slot;
    };
    for (const auto generation : {se::host::Generation::Newer, se::host::Generation::Older}) {
        std::vector<Row> rows;
        std::vector<int32_t> opcodes;
        // Asks for row after row until one is answered 0, at most 16 here, and returns how many
        // were answered.
        const int count = se::host::readPinRows(
            generation, 16,
            [&](int32_t opcode, int32_t index, int32_t, void* pointer) -> se_answer {
                opcodes.push_back(opcode);
                auto* properties = static_cast<PinProperties*>(pointer);
                // Every record arrives zero-filled.
                const PinProperties zero{};
                EXPECT_EQ(std::memcmp(properties, &zero, sizeof zero), 0);
                // Ends the list: rows 0 to 3 are answered, row 4 is not, so the count is 4.
                if (index >= 4) return 0;
                properties->flags = flags[index];
                return 1;
            },
            [&](int declared, const PinProperties&, int32_t slot) { rows.push_back({declared, slot}); });
        EXPECT_EQ(count, 4);
        ASSERT_EQ(rows.size(), 4u);
        const bool older = generation == se::host::Generation::Older;
        // For the older generation the slot is simply the row. For the newer one a pin of the
        // editor alone takes none, so row 1 gets -1 and the rows behind move up: row 2, which is
        // also an audio pin, gets slot 1 and row 3 gets slot 2.
        const int32_t expected[] = {0, older ? 1 : -1, older ? 2 : 1, older ? 3 : 2};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(rows[static_cast<size_t>(k)].slot, expected[k]) << k;
        EXPECT_EQ(opcodes.front(), older ? int32_t{LegacyPinProperties} : int32_t{AudioPinProperties});
    }
    // A module that answers every row is cut off at the most asked.
    const int count = se::host::readPinRows(se::host::Generation::Newer, 7,
                                            [](int32_t, int32_t, int32_t, void*) -> se_answer { return 1; },
                                            [](int, const PinProperties&, int32_t) {});
    EXPECT_EQ(count, 7);
}

// Writes a number through each data type into a patterned buffer, then checks the bytes that
// should change and also those that should not.
TEST(PinVariables, EachTypeIsWrittenAtItsOwnWidth)
{
    struct Case {
        int32_t data_type;
        PinNumber number;
        // Bytes the type may touch; 0 for types that have nothing written.
        size_t width;
        uint64_t expected;  // the written bytes, little-endian
    };
    // An Enum keeps the low 16 bits, so 0x12345 becomes 0x2345. A Bool is a test against zero and
    // not a cut to one byte: 256 has a low byte of 0 yet gives 1. The Bool row with 7.0f gives 0,
    // because the integer half alone decides.
    const Case cases[] = {
        {PinEnum, {0x12345, 0.0f}, 2, 0x2345},
        {PinBool, {256, 0.0f}, 1, 1},
        {PinBool, {0, 7.0f}, 1, 0},
        {PinInt, {-2, 0.0f}, 4, 0xFFFFFFFE},
        {PinFloat, {3, 0.5f}, 4, std::bit_cast<uint32_t>(0.5f)},
        {PinAudio, {3, 0.5f}, 0, 0},
        {PinText, {3, 0.5f}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data_type);
        unsigned char variable[8];
        // The fill shows a write that runs past the type's width, which could overwrite a module's
        // neighbouring member.
        std::memset(variable, 0xAA, sizeof variable);
        se::host::writePinVariable(variable, c.data_type, c.number);
        uint64_t written = 0;
        // Copies only the type's bytes into a cleared 64-bit word, so the pattern behind them does
        // not disturb the comparison.
        std::memcpy(&written, variable, c.width);
        EXPECT_EQ(written, c.expected);
        for (size_t k = c.width; k < sizeof variable; ++k) EXPECT_EQ(variable[k], 0xAA) << "byte " << k;
    }
    se::host::writePinVariable(nullptr, PinInt, {1, 1.0f});  // no variable: nothing written, no fault
}

TEST(PinEvents, TheStampIsTheFramesLowWordAndTheQueuedValueTravelsAsItsType)
{
    // Five frames past the point where a 32-bit stamp wraps, so the stamp must be 5 while the
    // frame is above 2^32.
    const int64_t frame = (int64_t{1} << 32) + 5;
    const SeEvent event = se::host::pinStatusEvent(frame, PinStreaming, 3);
    EXPECT_EQ(event.time_stamp, 5);
    EXPECT_EQ(event.type, SeEventPinStatus);
    EXPECT_EQ(event.value, PinStreaming);
    EXPECT_EQ(event.second_value, 0);
    // The pin index travels in the pointer field as a number; it is not an address to follow.
    EXPECT_EQ(reinterpret_cast<intptr_t>(event.pointer), 3);

    // Across the wrap the stamp names the frame nearest the present.
    EXPECT_EQ(se::host::frameOfStamp(se::host::timeStampOf(frame), frame - 10), frame);
    EXPECT_EQ(se::host::frameOfStamp(-3, int64_t{1} << 32), (int64_t{1} << 32) - 3);

    // One number, three results: a Float pin carries the bits of -0.75f, an Enum pin the integer
    // 9, and a Text pin 0, since a text does not fit in the field.
    EXPECT_EQ(se::host::queuedPinStatusEvent(0, 1, 0, PinFloat, {9, -0.75f}).second_value,
              std::bit_cast<int32_t>(-0.75f));
    EXPECT_EQ(se::host::queuedPinStatusEvent(0, 1, 0, PinEnum, {9, -0.75f}).second_value, 9);
    EXPECT_EQ(se::host::queuedPinStatusEvent(0, 1, 0, PinText, {9, -0.75f}).second_value, 0);
}

// Follows one state object through three calls. The order is beforeCall, the module's request,
// afterCall; the argument of afterCall says whether nothing keeps the module awake.
TEST(SleepState, OnlyARequestOfThePresentCallThatNothingWakesPutsTheModuleToSleep)
{
    se::host::SleepState sleep;
    sleep.request();  // made outside a call: forgotten before the next
    sleep.beforeCall();
    sleep.afterCall(true);
    EXPECT_FALSE(sleep.asleep());

    sleep.beforeCall();
    sleep.request();
    sleep.afterCall(false);  // an input streams
    EXPECT_FALSE(sleep.asleep());
    // A request that was refused is dropped and not kept for later, so a module that still wants
    // to sleep must ask again in a later call.
    EXPECT_FALSE(sleep.requested());

    sleep.beforeCall();
    sleep.request();
    EXPECT_TRUE(sleep.requested());
    sleep.afterCall(true);
    EXPECT_TRUE(sleep.asleep());
    // True only when it ended a sleep, which tells the caller that a resume is due; the second
    // call below finds the module awake and gives false.
    EXPECT_TRUE(sleep.wakeForEvent());
    EXPECT_FALSE(sleep.asleep());
    EXPECT_FALSE(sleep.wakeForEvent());  // awake: no resume
}

}  // namespace
