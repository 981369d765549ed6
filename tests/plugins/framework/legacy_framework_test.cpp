// The older framework generation on its own, on the shared scripted host: record,
// dispatcher answers, the event queue's order, block splitting, values carried by status
// events, resume, deferred calls and what open makes of the declarations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/legacy/legacy_module_base.h"
#include "support/bits.h"
#include "support/scripted_host.h"

namespace {

using se::legacy::SEModule_base;
using test_support::ScriptedHost;

// One line of what the framework did, in order. Runs and events share one list so that a test can
// see where an event fell between two runs.
struct Trace {
    std::string what;     // "run" or "event"
    int32_t first = 0;    // run: buffer offset; event: value
    int32_t second = 0;   // run: frames; event: clock when handled
};

// Declares a configurable pin list and records what the framework calls.
class Probe : public SEModule_base {
public:
    struct Pin {
        int32_t data_type;
        void* variable;
        int32_t flags;
    };
    // The pins are moved into the probe, but their variables stay in the test, which must keep
    // them alive as long as blocks are processed.
    explicit Probe(std::vector<Pin> pins = {}) : SEModule_base(ScriptedHost::callback), m_declared(std::move(pins))
    {
        // The base calls the process function through a pointer to a member of the base type, so
        // the derived member needs this cast. It is valid because the object it is called on is a
        // Probe.
        setProcessFunction(static_cast<ProcessFunction>(&Probe::run));
    }
    bool pinProperties(int32_t index, PinProperties* properties) override
    {
        // False tells the framework that there is no such row, which is how it finds the end of
        // the list.
        if (index < 0 || static_cast<size_t>(index) >= m_declared.size()) return false;
        properties->data_type = m_declared[static_cast<size_t>(index)].data_type;
        properties->variable = m_declared[static_cast<size_t>(index)].variable;
        properties->flags = m_declared[static_cast<size_t>(index)].flags;
        return true;
    }
    void pinStatusChanged(se::SEPin* pin) override
    {
        // Taken inside the callback, because a status of PinChangedOnce falls back to PinStatic
        // once the callback is over.
        statusDuringChange.push_back(pin->status());
        trace.push_back({"event", pin->index(), static_cast<int32_t>(SampleClock())});
    }
    void handleEvent(LegacySeEvent* event) override
    {
        // Type 99 is these tests' own marker: it changes no pin, and its value tells the events
        // apart. The clock is read here, while the event is being handled.
        if (event->type == 99) trace.push_back({"event", event->value, static_cast<int32_t>(SampleClock())});
        // The marker is passed on as well. Without this call status events would never reach the
        // base, and the pin tests below depend on what it does with them.
        SEModule_base::handleEvent(event);
    }
    // Only notes the part of the block it was given. Offset and frames together show how the
    // framework cut the block.
    void run(int32_t offset, int32_t frames) { trace.push_back({"run", offset, frames}); }

    std::vector<Trace> trace;
    std::vector<int32_t> statusDuringChange;

private:
    std::vector<Pin> m_declared;
};

// Goes through the record's function pointer, as a host would, and not straight to a method, so
// the entry point is tested along with the answer.
se_answer call(SEModule_base& m, int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
               float opt = 0.0f)
{
    return m.record()->dispatcher(m.record(), opcode, index, value, pointer, opt);
}

// The event is a local that is gone when this returns, while it is handled in a later block. The
// tests therefore rely on the framework keeping its own copy.
void queue(SEModule_base& m, int32_t time, int32_t type, int32_t value, int32_t second = 0, intptr_t pointer = 0)
{
    SeEvent event{};
    event.time_stamp = time;
    event.type = type;
    event.value = value;
    event.second_value = second;
    // For a pin status this is the pin's index, carried as a number.
    event.pointer = reinterpret_cast<void*>(pointer);
    call(m, LegacyQueueEvent, 0, 0, &event);
}

void processBlock(SEModule_base& m, int32_t frames) { m.record()->process(m.record(), 0, frames); }

// The scripted host answers the sample clock and the pin count, and logs every request.
class LegacyFramework : public ::testing::Test {
protected:
    // Host opcode 2, the text pins' values: (index, value) in the order asked.
    std::vector<std::pair<int32_t, int32_t>> textRequests() const
    {
        // Filters the host's log, which also holds the requests for the clock and the pin count,
        // down to those for text values.
        std::vector<std::pair<int32_t, int32_t>> requests;
        for (const test_support::HostCall& c : host.calls)
            if (c.opcode == AudioHostTextPinValue) requests.emplace_back(c.index, c.value);
        return requests;
    }

    // Each test gets a fresh fixture and so a fresh host. It outlives the probes, which are locals
    // of the test body, so a probe can still call it while being destroyed.
    ScriptedHost host;
};

TEST_F(LegacyFramework, RecordHasMagicEntriesObjectAndRevisionAtTheirOffsets)
{
    // Made with new and not deleted here, because LegacyClose at the end destroys the module.
    // Nothing may touch the probe after that.
    auto* probe = new Probe;
    const auto* bytes = reinterpret_cast<const unsigned char*>(probe->record());
    uint32_t magic;
    // The fields are copied out by their byte offsets, since the layout in memory is what a host
    // relies on.
    std::memcpy(&magic, bytes, 4);
    EXPECT_EQ(magic, 0x83C203FCu);
    void* object;
    std::memcpy(&object, bytes + offsetof(LegacyModuleRecord, object), sizeof object);
    // The record holds the base pointer, so the probe is converted to that type before the
    // addresses are compared.
    EXPECT_EQ(object, static_cast<SEModule_base*>(probe));
    int32_t revision;
    std::memcpy(&revision, bytes + offsetof(LegacyModuleRecord, revision), 4);
    EXPECT_EQ(revision, 1);
    EXPECT_NE(probe->record()->dispatcher, nullptr);
    EXPECT_NE(probe->record()->process, nullptr);
    // Everything from reserved48 to the end of the record must be zero, and in the next loop
    // everything between reserved8 and the object.
    for (size_t i = offsetof(LegacyModuleRecord, reserved48); i < sizeof(LegacyModuleRecord); ++i) EXPECT_EQ(bytes[i], 0) << i;
    for (size_t i = offsetof(LegacyModuleRecord, reserved8); i < offsetof(LegacyModuleRecord, object); ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(call(*probe, LegacyClose), 1);
}

// Sends each opcode to a module that has no pins and an empty queue. Opcodes without a meaning
// here (12, -1 and 1000) must answer 0 and do no harm.
TEST_F(LegacyFramework, DispatcherAnswers)
{
    Probe probe;
    LegacyModuleProperties properties{};
    PinProperties pin{};
    struct Case {
        int32_t opcode;
        void* pointer;
        se_answer expected;
    } cases[] = {
        {LegacyOpen, nullptr, 0},
        {LegacySetSampleRate, nullptr, 0},
        {LegacySetBlockSize, nullptr, 0},
        {LegacyQuery4, nullptr, 0},
        {LegacyQuery5, nullptr, 0},
        {LegacyPinProperties, &pin, 0},       // the probe declares no pins
        {LegacyResume, nullptr, 0},
        {LegacyGetModuleProperties, &properties, 0},  // the base fills nothing
        {LegacyQueueEmpty, nullptr, 1},
        {LegacyInterfaceVersion, nullptr, 1001},
        {12, nullptr, 0},
        {-1, nullptr, 0},
        {1000, nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(call(probe, c.opcode, 0, 0, c.pointer), c.expected) << "opcode " << c.opcode;
    // A single waiting event turns the answer of LegacyQueueEmpty from 1 to 0.
    queue(probe, 5, SeEventPinStatus, 0);
    EXPECT_EQ(call(probe, LegacyQueueEmpty), 0);
}

TEST_F(LegacyFramework, SampleRateAndBlockSizeDefaultsAndUpdates)
{
    Probe probe;
    // These are the values a module sees before the host has told it anything.
    EXPECT_EQ(probe.sampleRate(), 44100.0f);
    EXPECT_EQ(probe.blockSize(), 1024);
    // The rate travels in the float argument, the block size in the integer one.
    call(probe, LegacySetSampleRate, 0, 0, nullptr, 48000.0f);
    call(probe, LegacySetBlockSize, 0, 256);
    EXPECT_EQ(probe.sampleRate(), 48000.0f);
    EXPECT_EQ(probe.blockSize(), 256);
}

// The values 1, 2 and 3 mark the order of arrival. The last to arrive has the earliest stamp and
// must overtake the others, while the two stamped 10 must not change places.
TEST_F(LegacyFramework, EqualStampsKeepArrivalOrderBehindEarlierOnes)
{
    Probe probe;
    queue(probe, 10, 99, 1);
    queue(probe, 10, 99, 2);
    queue(probe, 5, 99, 3);
    processBlock(probe, 64);
    std::vector<int32_t> order;
    std::vector<int32_t> clocks;
    // The runs between the events are skipped here, since only the order and the clock of the
    // events matter.
    for (const Trace& t : probe.trace)
        if (t.what == "event") order.push_back(t.first), clocks.push_back(t.second);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(clocks, (std::vector<int32_t>{5, 10, 10}));
}

// An event at 20 in a block of 64 gives a run of 20 frames, the event, and a run of 44 from offset
// 20. The clock has moved by 20 when the event is handled.
TEST_F(LegacyFramework, BlockSplitsAtAnEventInsideIt)
{
    Probe probe;
    queue(probe, 20, 99, 7);
    processBlock(probe, 64);
    ASSERT_EQ(probe.trace.size(), 3u);
    EXPECT_EQ(probe.trace[0].what, "run");
    EXPECT_EQ(probe.trace[0].first, 0);
    EXPECT_EQ(probe.trace[0].second, 20);
    EXPECT_EQ(probe.trace[1].what, "event");
    EXPECT_EQ(probe.trace[1].second, 20);  // the clock when handled
    EXPECT_EQ(probe.trace[2].what, "run");
    EXPECT_EQ(probe.trace[2].first, 20);
    EXPECT_EQ(probe.trace[2].second, 44);
    EXPECT_EQ(probe.SampleClock(), 64u);
}

TEST_F(LegacyFramework, EventAtTheBlockEndWaitsAndOpensTheNextBlock)
{
    Probe probe;
    // The block covers the clocks 0 to 63, so a stamp of 64 already belongs to the next one.
    queue(probe, 64, 99, 1);
    processBlock(probe, 64);
    ASSERT_EQ(probe.trace.size(), 1u);
    EXPECT_EQ(probe.trace[0].second, 64);
    EXPECT_TRUE(probe.eventsPending());
    probe.trace.clear();
    processBlock(probe, 32);
    ASSERT_EQ(probe.trace.size(), 2u);
    EXPECT_EQ(probe.trace[0].what, "event");
    // Handled before the run and at clock 64, the first frame of this block.
    EXPECT_EQ(probe.trace[0].second, 64);
    EXPECT_EQ(probe.trace[1].what, "run");
    EXPECT_EQ(probe.trace[1].second, 32);
    EXPECT_EQ(probe.SampleClock(), 96u);
}

// The stamps 3, 3, 40 and 63 cut the block into runs of 3, 37, 23 and 1 frames, 64 in all. The
// event at 63 is still inside and leaves one frame to run.
TEST_F(LegacyFramework, SeveralEventsSplitOneBlockIntoConsecutiveRuns)
{
    Probe probe;
    for (int32_t t : {3, 3, 40, 63}) queue(probe, t, 99, t);
    processBlock(probe, 64);
    int32_t offset = 0;
    int32_t frames = 0;
    for (const Trace& t : probe.trace) {
        if (t.what != "run") continue;
        // Each run must start where the one before it ended, so no frame is left out or processed
        // twice.
        EXPECT_EQ(t.first, offset);
        offset += t.second;
        frames += t.second;
    }
    EXPECT_EQ(frames, 64);
    EXPECT_FALSE(probe.eventsPending());
}

TEST_F(LegacyFramework, ResumeRestampsLateEventsAtTheHostClockInOrder)
{
    host.clock = 100;
    Probe probe;
    // Opening takes the clock from the host, so the module starts at 100 and not at 0.
    call(probe, LegacyOpen);
    EXPECT_EQ(probe.SampleClock(), 100u);
    queue(probe, 200, 99, 1);
    queue(probe, 300, 99, 2);
    queue(probe, 900, 99, 3);
    // The host's clock runs on to 500 without a process call, so the module's own clock is behind
    // until it resumes.
    host.clock = 500;
    call(probe, LegacyResume);
    EXPECT_EQ(probe.SampleClock(), 500u);
    std::vector<int32_t> stamps;
    for (const LegacySeEvent* e = probe.events().head(); e; e = e->next) stamps.push_back(e->time_stamp);
    // 200 and 300 have passed by 500 and are moved up to it, while 900 is still to come and keeps
    // its stamp. The two that now share a stamp stay in their old order.
    EXPECT_EQ(stamps, (std::vector<int32_t>{500, 500, 900}));
    processBlock(probe, 16);
    ASSERT_GE(probe.trace.size(), 3u);
    EXPECT_EQ(probe.trace[0].first, 1);
    EXPECT_EQ(probe.trace[1].first, 2);
    EXPECT_EQ(probe.trace[2].what, "run");
}

TEST_F(LegacyFramework, EventBeforeTheClockIsDueAtTheClock)
{
    Probe probe;
    // Brings the clock to 64, so that the stamp 10 queued next lies behind it.
    processBlock(probe, 64);
    probe.trace.clear();
    queue(probe, 10, 99, 1);  // the host broke its contract: 10 is in the past
    processBlock(probe, 64);
    ASSERT_EQ(probe.trace.size(), 2u);
    EXPECT_EQ(probe.trace[0].what, "event");
    // Handled at 64 and not at 10: the clock does not run backwards for a late event, and the
    // block is then processed in one run of 64 frames.
    EXPECT_EQ(probe.trace[0].second, 64);
    EXPECT_EQ(probe.trace[1].second, 64);
    EXPECT_EQ(probe.SampleClock(), 128u);
}

// The 32-bit clock wraps after about 27 hours at 44.1 kHz; a block that straddles the
// wrap takes the events due inside it, in time order, as any other block does.
struct WrapCase {
    // Names the case in a failure message.
    const char* what;
    std::vector<uint32_t> stamps;     // queued in this order, values = their index
    std::vector<int32_t> handled;     // the order handled within the block
    std::vector<int32_t> clocks;      // the clock at each, as an offset from the block's start
    // Events that are due at the block's end or later and must still be in the queue afterwards.
    size_t left_queued;
};

TEST_F(LegacyFramework, ABlockAcrossTheClockWrapTakesItsEventsInTimeOrder)
{
    // Equal to 2^32 - 10, so the block ends at clock 54 after the wrap.
    constexpr uint32_t kStart = 0xFFFFFFF6u;  // ten frames before the wrap; the block has 64
    // Offsets are counted from the start: 0xFFFFFFFB is 5 frames in, and the stamp 3 is 10 + 3 =
    // 13 frames in. As plain unsigned numbers 3 would come first, which the first two cases rule
    // out. The stamp 54 is the block's end, offset 64, so it waits; 60 is offset 70 and waits too.
    const WrapCase cases[] = {
        {"one before and one after the wrap", {0xFFFFFFFBu, 3u}, {0, 1}, {5, 13}, 0},
        {"queued after-the-wrap first", {3u, 0xFFFFFFFBu}, {1, 0}, {5, 13}, 0},
        {"at the start, at the wrap, at the end", {kStart, 0u, 54u}, {0, 1}, {0, 10}, 1},
        {"equal stamps past the wrap keep arrival order", {7u, 0xFFFFFFFFu, 7u}, {1, 0, 2}, {9, 17, 17}, 0},
        {"past the block's end", {60u, 0xFFFFFFF7u}, {1}, {1}, 1},
    };
    for (const WrapCase& c : cases) {
        // Set before the probe opens, because opening is when the module takes over the host's
        // clock.
        host.clock = kStart;
        Probe probe;
        call(probe, LegacyOpen);
        for (size_t n = 0; n < c.stamps.size(); ++n) queue(probe, static_cast<int32_t>(c.stamps[n]), 99, static_cast<int32_t>(n));
        processBlock(probe, 64);
        std::vector<int32_t> order, clocks;
        int32_t frames = 0;
        for (const Trace& t : probe.trace) {
            // The subtraction is unsigned and so wraps as the clock does: 3 - 0xFFFFFFF6 gives 13.
            // The order of arrival is in first, since each event's value is its index.
            if (t.what == "run") frames += t.second;
            else order.push_back(t.first), clocks.push_back(static_cast<int32_t>(static_cast<uint32_t>(t.second) - kStart));
        }
        EXPECT_EQ(order, c.handled) << c.what;
        EXPECT_EQ(clocks, c.clocks) << c.what;
        EXPECT_EQ(frames, 64) << c.what;
        // This sum wraps as well, to 54.
        EXPECT_EQ(probe.SampleClock(), kStart + 64u) << c.what;
        size_t queued = 0;
        for (const LegacySeEvent* e = probe.events().head(); e; e = e->next) ++queued;
        EXPECT_EQ(queued, c.left_queued) << c.what;
    }
}

TEST_F(LegacyFramework, ResumeAcrossTheClockWrapRestampsOnlyTheLateEvents)
{
    // 256 frames before the wrap; the three stamps below lie 128 frames before it and 8 and 64
    // frames after it.
    host.clock = 0xFFFFFF00u;
    Probe probe;
    call(probe, LegacyOpen);
    queue(probe, static_cast<int32_t>(0xFFFFFF80u), 99, 1);
    queue(probe, 0x08, 99, 2);
    queue(probe, 0x40, 99, 3);
    host.clock = 0x10;  // the host ran on past the wrap while the module slept
    call(probe, LegacyResume);
    std::vector<uint32_t> stamps;
    for (const LegacySeEvent* e = probe.events().head(); e; e = e->next) stamps.push_back(static_cast<uint32_t>(e->time_stamp));
    // At clock 0x10 the stamp 0xFFFFFF80 is 144 frames late and 0x08 is 8 frames late, so both
    // move to 0x10. A plain unsigned comparison would take the first for a far future event and
    // leave it alone.
    EXPECT_EQ(stamps, (std::vector<uint32_t>{0x10, 0x10, 0x40}));
}

TEST_F(LegacyFramework, AnEventJustBeforeTheClockAcrossTheWrapIsDueNow)
{
    // A late event (the host broke its contract) is due at the clock, not 2^32 frames on.
    host.clock = 0x04;
    Probe probe;
    call(probe, LegacyOpen);
    // Six frames behind the clock of 4, counted across the wrap.
    queue(probe, static_cast<int32_t>(0xFFFFFFFEu), 99, 1);
    processBlock(probe, 16);
    ASSERT_EQ(probe.trace.size(), 2u);
    EXPECT_EQ(probe.trace[0].what, "event");
    EXPECT_EQ(probe.trace[0].second, 0x04);
    EXPECT_FALSE(probe.eventsPending());
}

TEST_F(LegacyFramework, ProcessCallsWithoutFramesDoNothing)
{
    Probe probe;
    queue(probe, 0, 99, 1);
    // Neither a zero nor a negative count may touch anything: the event due at clock 0 stays
    // unhandled, no run is made and the clock does not move.
    for (int32_t frames : {0, -5}) processBlock(probe, frames);
    EXPECT_TRUE(probe.trace.empty());
    EXPECT_EQ(probe.SampleClock(), 0u);
}

TEST_F(LegacyFramework, StatusEventsWriteTheirValueByDataType)
{
    int32_t enum_field = 0;  // a 32-bit field: the framework writes its low 16 bits
    uint8_t flag = 0;
    float real = 0.0f;
    int32_t integer = 0;
    const char* text = nullptr;
    // Set before LegacyOpen, since that is when the module finds out how many slots it has.
    host.pin_count = 5;
    Probe probe({{PinEnum, &enum_field, 0}, {PinBool, &flag, 0}, {PinFloat, &real, 0}, {PinInt, &integer, 0},
                 {PinText, &text, 0}});
    call(probe, LegacyOpen);
    // The event has only integer fields, so a float is sent as its bit pattern.
    const auto bits = static_cast<int32_t>(test_support::bits(2.5f));
    // In these events the value is the status, the second value is what the pin receives, and the
    // last argument is the pin's index. All are due at clock 0, so one block of a single frame
    // handles them in order.
    queue(probe, 0, SeEventPinStatus, PinChangedOnce, 3, 0);
    queue(probe, 0, SeEventPinStatus, PinChangedOnce, 7, 1);
    queue(probe, 0, SeEventPinStatus, PinChangedOnce, bits, 2);
    queue(probe, 0, SeEventPinStatus, PinChangedOnce, 42, 3);
    queue(probe, 0, SeEventPinStatus, PinChangedOnce, 9, 4);
    queue(probe, 0, SeEventPinStatus, PinChangedOnce, 0x12345, 0);  // only the low 16 bits
    processBlock(probe, 1);
    // The second Enum event replaces the 3 written by the first, and the upper half of the field
    // keeps the zero it began with.
    EXPECT_EQ(enum_field, 0x2345);
    // A Bool is stored as 0 or 1, so the 7 that was sent arrives as 1.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(real, 2.5f);
    EXPECT_EQ(integer, 0);  // nothing is written for Int
    // A text is not carried by the event. The framework asks the host for it instead, passing the
    // pin's index 4 and the event's second value 9.
    EXPECT_EQ(textRequests(), (std::vector<std::pair<int32_t, int32_t>>{{4, 9}}));
}

TEST_F(LegacyFramework, ChangedOnceFallsBackToStaticAfterThePinChange)
{
    int32_t field = 0;
    host.pin_count = 1;
    Probe probe({{PinEnum, &field, 0}});
    call(probe, LegacyOpen);
    queue(probe, 0, SeEventPinStatus, PinChangedOnce, 1, 0);
    processBlock(probe, 1);
    // The callback still sees the status that was sent; the fall back to PinStatic comes after it.
    EXPECT_EQ(probe.statusDuringChange, (std::vector<int32_t>{PinChangedOnce}));
    EXPECT_EQ(probe.pin(0)->status(), PinStatic);
    queue(probe, 1, SeEventPinStatus, PinStreaming, 1, 0);
    processBlock(probe, 1);
    // Only PinChangedOnce falls back. A streaming pin keeps its status until another event changes
    // it.
    EXPECT_EQ(probe.pin(0)->status(), PinStreaming);
}

TEST_F(LegacyFramework, StatusEventsForMissingPinsOrBeforeOpenAreIgnored)
{
    int32_t field = 0;
    host.pin_count = 1;
    Probe probe({{PinEnum, &field, 0}});
    queue(probe, 0, SeEventPinStatus, PinChangedOnce, 5, 0);  // before open: no pins yet
    // Handles the early event while there are no pins, so it is dropped here and not kept until
    // after the opening.
    processBlock(probe, 1);
    call(probe, LegacyOpen);
    // Just past the single pin, below zero and far beyond: the index comes from the event, so it
    // must be checked on both sides before a pin is looked up.
    for (intptr_t pin : {intptr_t{1}, intptr_t{-1}, intptr_t{1000000}}) queue(probe, 1, SeEventPinStatus, PinChangedOnce, 5, pin);
    processBlock(probe, 1);
    EXPECT_EQ(field, 0);
    EXPECT_TRUE(probe.statusDuringChange.empty());
}

TEST_F(LegacyFramework, AStatusForASlotWithoutADeclaredPinIsNotDelivered)
{
    // Four slots, two declared pins and no repetition: slots 2 and 3 stay empty.
    int32_t field = 0;
    float* buffer = nullptr;
    host.pin_count = 4;
    Probe probe({{PinEnum, &field, 0}, {PinAudio, &buffer, 0}});
    call(probe, LegacyOpen);
    // Counts the host's slots and not the declared pins, so an index below it may still have no
    // pin. Code that walks the slots has to expect null.
    EXPECT_EQ(probe.pinCount(), 4);
    EXPECT_EQ(probe.pin(2), nullptr);
    EXPECT_EQ(probe.pin(3), nullptr);
    // Slot 3 is within the count but empty, so a check of the range alone would let this event
    // through to a null pin.
    queue(probe, 0, SeEventPinStatus, PinStreaming, 5, 3);
    processBlock(probe, 1);
    EXPECT_TRUE(probe.statusDuringChange.empty());
    EXPECT_EQ(field, 0);
    queue(probe, 1, SeEventPinStatus, PinChangedOnce, 5, 0);  // a declared pin still is
    processBlock(probe, 1);
    EXPECT_EQ(field, 5);
    EXPECT_EQ(probe.statusDuringChange.size(), 1u);
}

// Three declared pins fill six slots: 0 and 1 take the first two rows, and the third row, flagged
// to repeat, fills slots 2 to 5.
TEST_F(LegacyFramework, OpenGivesEveryDeclaredPinASlotAndRepeatsTheLast)
{
    float* buffer = nullptr;
    int32_t field = 0;
    host.pin_count = 6;
    // An editor pin still takes its slot; the last pin repeats into the rest.
    Probe probe({{PinEnum, &field, PinFlagEditorPin}, {PinAudio, &buffer, 0}, {PinInt, nullptr, PinFlagRepeatLast}});
    call(probe, LegacyOpen);
    ASSERT_EQ(probe.pinCount(), 6);
    EXPECT_EQ(probe.pin(0)->variable(), &field);
    EXPECT_EQ(probe.pin(1)->variable(), &buffer);
    for (int32_t slot = 2; slot < 6; ++slot) {
        EXPECT_EQ(probe.pin(slot)->dataType(), PinInt) << slot;
        EXPECT_EQ(probe.pin(slot)->variable(), nullptr) << "an Int pin gets no storage here";
        // The repeated pins come from one row, yet each knows its own slot.
        EXPECT_EQ(probe.pin(slot)->index(), slot);
    }
}

// A global, because a deferred call is a plain function with one integer argument and has no
// object to write its result to.
int32_t g_deferredArgument = 0;
void SE_CALL deferred(intptr_t argument) { g_deferredArgument = static_cast<int32_t>(argument); }

TEST_F(LegacyFramework, DeferredCallRunsAtItsTimeAndFreesItsBlock)
{
    Probe probe;
    // The global outlives a test, so it is cleared in case an earlier run has left 1234 in it.
    g_deferredArgument = 0;
    // Due at clock 10. The first block covers 0 to 7 and must leave it alone; the second covers 8
    // to 15 and runs it.
    ASSERT_TRUE(probe.queueDeferredCall(10, deferred, 1234));
    processBlock(probe, 8);
    EXPECT_EQ(g_deferredArgument, 0);
    processBlock(probe, 8);
    EXPECT_EQ(g_deferredArgument, 1234);
    EXPECT_FALSE(probe.eventsPending());
    // The sanitizer build reports the block if it is not freed.
}

// Queues three kinds of event for later clocks and closes the module before any is due, so closing
// is the one chance to free them. The deferred call also owns a block of its own besides its
// event.
TEST_F(LegacyFramework, ClosingFreesEventsStillQueued)
{
    auto* probe = new Probe;
    queue(*probe, 100, SeEventPinStatus, 0);
    queue(*probe, 200, SeEventData, 0);
    ASSERT_TRUE(probe->queueDeferredCall(300, deferred, 1));
    EXPECT_EQ(call(*probe, LegacyClose), 1);
    // The sanitizer build's leak check proves the three events and the block are freed.
}

// Calls both entry points with a record whose object is set and then with one that is all zero,
// since the record is the only way an entry finds its module.
TEST_F(LegacyFramework, ProcessAndDispatcherEntriesTakeTheRecord)
{
    Probe probe;
    LegacyModuleRecord* record = probe.record();
    record->process(record, 0, 8);
    EXPECT_EQ(probe.SampleClock(), 8u);
    EXPECT_EQ(record->dispatcher(record, LegacyInterfaceVersion, 0, 0, nullptr, 0.0f), 1001);
    LegacyModuleRecord empty{};
    // The answer is 0 and not 1001: with no object behind the record, even the interface version
    // is not given.
    EXPECT_EQ(record->dispatcher(&empty, LegacyInterfaceVersion, 0, 0, nullptr, 0.0f), 0);
    record->process(&empty, 0, 8);  // a record with no object is ignored
    // Still 8, so the call with the empty record did not reach this probe.
    EXPECT_EQ(probe.SampleClock(), 8u);
}

}  // namespace
