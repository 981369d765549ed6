// The audio module base against a scripted host callback: the state a host cannot see.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/se_module_base.h"
#include "support/scripted_host.h"

namespace {

using test_support::ScriptedHost;

// One row of a test's pin table. with_variable decides whether pinProperties offers the address of
// a member of variables or null.
struct Declared {
    int32_t data_type;
    int32_t flags;
    bool with_variable;
};

// A module whose pins are a table, and which records every hook call.
class TableModule : public se::SEModule_base {
public:
    // The host handle is an arbitrary marker that nothing here dereferences;
    // ConstructionFillsTheRecordAndDefaults only compares it. The callback may be null, as one
    // test relies on.
    TableModule(HostCallback cb, std::vector<Declared> pins) : SEModule_base(cb, reinterpret_cast<void*>(0x1234)), m_declared(std::move(pins)) {}

    bool pinProperties(int32_t index, PinProperties* p) override
    {
        // False marks an index outside the table. DispatcherAnswers sees it as the answer 0 when
        // it asks a one-row table for pin 1.
        if (index < 0 || index >= static_cast<int32_t>(m_declared.size())) return false;
        p->data_type = m_declared[static_cast<size_t>(index)].data_type;
        p->flags = m_declared[static_cast<size_t>(index)].flags;
        // The check above bounds the index by the table, not by variables, so a table may have at
        // most 32 rows. Row i is tied to variables[i], which lets a test tell from the address
        // which row a slot was bound to.
        p->variable = m_declared[static_cast<size_t>(index)].with_variable ? &variables[index] : nullptr;
        return true;
    }
    // The status is copied here because it can differ once the hook has returned: a PinChangedOnce
    // pin reads PinStatic afterwards.
    void pinStatusChanged(se::SEPin* pin) override { seen.push_back({pin->index(), pin->status()}); }
    void resume() override { hooks.push_back("resume"); }
    void resumeCounted(int32_t count) override { hooks.push_back("resumeCounted " + std::to_string(count)); }
    void dataEvent(int32_t time, int32_t value, int16_t item) override
    {
        hooks.push_back("data " + std::to_string(time) + " " + std::to_string(value) + " " + std::to_string(item));
    }
    void close() override { hooks.push_back("close"); }
    // Not an override: it is reached only as a process function, through se::processThunk.
    void routine(int32_t offset, int32_t frames) { hooks.push_back("routine " + std::to_string(offset) + " " + std::to_string(frames)); }

    std::vector<Declared> m_declared;
    int32_t variables[32] = {};
    std::vector<std::pair<int32_t, int32_t>> seen;  // slot, status during the hook
    std::vector<std::string> hooks;
};

void SE_CALL routineA(void*, int32_t, int32_t) {}
void SE_CALL routineB(void*, int32_t, int32_t) {}

class ModuleBase : public ::testing::Test {
protected:
    // Tests look a buffer up by slot number, so there must be at least as many buffers as the
    // largest pin_count in use, which is 10.
    void SetUp() override { host.buffers.assign(16, std::vector<float>(4, 0.0f)); }
    ScriptedHost host;
};

TEST_F(ModuleBase, ConstructionFillsTheRecordAndDefaults)
{
    TableModule m(ScriptedHost::callback, {});
    const ModuleRecord* r = m.record();
    EXPECT_EQ(r->magic, ModuleRecordMagic);
    EXPECT_EQ(r->revision, 1);
    EXPECT_EQ(r->host_handle, reinterpret_cast<void*>(0x1234));
    // The record holds an untyped pointer, so the address to expect is that of the base subobject,
    // hence the cast before the comparison.
    EXPECT_EQ(r->object, static_cast<se::SEModule_base*>(&m));
    EXPECT_EQ(r->process, m.processFunction());
    EXPECT_NE(r->dispatcher, nullptr);
    EXPECT_NE(r->event, nullptr);
    EXPECT_EQ(m.sampleRate(), 44100.0f);
    EXPECT_EQ(m.blockSize(), 1024);
}

TEST_F(ModuleBase, SetProcessFunctionTellsTheHostOnlyOfChanges)
{
    TableModule m(ScriptedHost::callback, {});
    m.setProcessFunction(routineA);
    // Repeating the same function with the same words must stay silent, so the count below is
    // still 1.
    m.setProcessFunction(routineA);
    EXPECT_EQ(host.count(AudioHostProcessChanged), 1u);
    EXPECT_EQ(m.record()->process, routineA);
    // The words after the function count as part of the setting, so changing them alone notifies
    // the host again.
    m.setProcessFunction(routineA, 1, 0, 0);  // same function, other words
    EXPECT_EQ(host.count(AudioHostProcessChanged), 2u);
    m.setProcessFunction(routineB, 1, 0, 0);
    EXPECT_EQ(host.count(AudioHostProcessChanged), 3u);
    EXPECT_EQ(m.record()->process, routineB);
    EXPECT_EQ(m.processBlock().function, routineB);
}

TEST_F(ModuleBase, ProcessEntryWithoutAnObjectDoesNothing)
{
    TableModule m(ScriptedHost::callback, {});
    // The thunk turns the member function into a plain function that takes the object as its first
    // argument, which is the shape the record's process entry needs.
    m.setProcessFunction(se::processThunk<TableModule, &TableModule::routine>);
    const ProcessFn entry = m.record()->process;
    // This call must return before reaching routine; the expected list holds only the entry from
    // the second call.
    entry(nullptr, 0, 4);  // a host that lost the object
    entry(m.record()->object, 2, 3);
    EXPECT_EQ(m.hooks, std::vector<std::string>{"routine 2 3"});
}

TEST_F(ModuleBase, EditorOnlyPinsGetNoSlot)
{
    std::vector<Declared> pins(17, {PinEnum, 0, true});
    // Rows 7 to 16 are for the editor only, which leaves seven rows for the seven slots the host
    // reports.
    for (size_t i = 7; i < 17; ++i) pins[i].flags = PinFlagEditorPin;
    // With both flags a row keeps its slot. Were row 3 skipped, slot 3 would be bound to
    // variables[4] and the address check in the loop would fail.
    pins[3].flags = PinFlagEditorPin | PinFlagAlsoAudio;
    host.pin_count = 7;
    TableModule m(ScriptedHost::callback, pins);
    m.dispatch(AudioOpen, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(m.pinCount(), 7);
    for (int32_t slot = 0; slot < 7; ++slot) {
        EXPECT_EQ(m.pin(slot)->variable(), &m.variables[slot]) << slot;
        EXPECT_EQ(m.pin(slot)->index(), slot);
    }
    EXPECT_EQ(m.pin(7), nullptr);
}

TEST_F(ModuleBase, RepeatLastFillsTheRemainingSlotsWithOwnStorage)
{
    struct Case {
        int32_t type;
    };
    for (Case c : {Case{PinAudio}, Case{PinFloat}, Case{PinInt}}) {
        // The host outlives each round while the module is new, so the calls recorded in the
        // previous round are dropped.
        host.calls.clear();
        host.pin_count = 10;
        // Rows 0 and 1 take slots 0 and 1; the repeat flag on the last row then has to supply
        // slots 2 to 9.
        TableModule m(ScriptedHost::callback, {{PinEnum, 0, true}, {c.type, PinFlagRepeatLast, true}});
        m.dispatch(AudioOpen, 0, 0, nullptr, 0.0f);
        ASSERT_EQ(m.pinCount(), 10);
        for (int32_t slot = 2; slot < 10; ++slot) {
            const se::SEPin* p = m.pin(slot);
            EXPECT_EQ(p->dataType(), c.type);
            ASSERT_NE(p->variable(), nullptr);
            // With one shared variable, the repeated slots would overwrite each other's value.
            EXPECT_NE(p->variable(), &m.variables[1]);  // its own storage, not the declared variable
            if (c.type == PinAudio) {
                // An audio pin's variable holds a pointer to samples, so it is read through one
                // more level and must lead to the buffer of that very slot.
                EXPECT_EQ(*static_cast<float* const*>(p->variable()), host.buffers[static_cast<size_t>(slot)].data()) << slot;
            }
        }
    }
}

TEST_F(ModuleBase, NoCallbackMeansNoPinsAndNoCrash)
{
    TableModule m(nullptr, {{PinAudio, 0, false}});
    m.dispatch(AudioOpen, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(m.pinCount(), 0);
    // The pointer field carries slot number 0. As no pins exist, even this lowest slot must be
    // turned away before the hook.
    SeEvent e{0, SeEventPinStatus, PinStreaming, 0, reinterpret_cast<void*>(0)};
    m.record()->event(m.record()->object, &e);
    EXPECT_TRUE(m.seen.empty());
    // There is no host to tell, but the record must still take the new function.
    m.setProcessFunction(routineA);
    EXPECT_EQ(m.record()->process, routineA);
}

TEST_F(ModuleBase, StatusEventsRouteThroughTheHook)
{
    host.pin_count = 2;
    TableModule m(ScriptedHost::callback, {{PinAudio, 0, true}, {PinEnum, 0, true}});
    m.dispatch(AudioOpen, 0, 0, nullptr, 0.0f);
    // Delivers through the record's event entry, as a host would. The pointer argument is a slot
    // number in pointer form, not an address, and the time is always 77, which returns in the data
    // hook's text.
    auto deliver = [&](int32_t type, int32_t value, int32_t second, intptr_t pointer) {
        SeEvent e{77, type, value, second, reinterpret_cast<void*>(pointer)};
        m.record()->event(m.record()->object, &e);
    };
    deliver(SeEventPinStatus, PinChangedOnce, 0, 1);
    ASSERT_EQ(m.seen.size(), 1u);
    // The hook sees PinChangedOnce, and by the next line the pin has fallen back to PinStatic.
    // PinStreaming, sent to slot 0 below, stays in force.
    EXPECT_EQ(m.seen[0], std::make_pair(1, int32_t{PinChangedOnce}));
    EXPECT_EQ(m.pin(1)->status(), PinStatic);
    deliver(SeEventPinStatus, PinStreaming, 0, 0);
    EXPECT_EQ(m.pin(0)->status(), PinStreaming);
    deliver(SeEventPinStatus, PinStreaming, 0, 2);  // no such slot
    deliver(SeEventPinStatus, PinStreaming, 0, -1);
    deliver(5, 0, 0, 0);                            // unknown type
    EXPECT_EQ(m.seen.size(), 2u);
    deliver(SeEventData, 9, 0x12345, 0);
    ASSERT_EQ(m.hooks.size(), 1u);
    EXPECT_EQ(m.hooks[0], "data 77 9 9029");  // low 16 bits 0x2345, as a signed 16-bit item
}

TEST_F(ModuleBase, ASlotWithoutADeclaredPinIsAPinOfItsOwnIndex)
{
    // Five slots; two declared pins, one of them the editor's, and no repetition: slots
    // 1 to 4 have no declared pin. A status for one reaches the hook with that slot.
    host.pin_count = 5;
    TableModule m(ScriptedHost::callback, {{PinAudio, 0, true}, {PinEnum, PinFlagEditorPin, true}});
    m.dispatch(AudioOpen, 0, 0, nullptr, 0.0f);
    ASSERT_EQ(m.pinCount(), 5);
    for (int32_t slot = 1; slot < 5; ++slot) {
        ASSERT_NE(m.pin(slot), nullptr) << slot;
        EXPECT_EQ(m.pin(slot)->index(), slot);
        EXPECT_FALSE(m.pin(slot)->declared());
        EXPECT_EQ(m.pin(slot)->variable(), nullptr);
    }
    EXPECT_TRUE(m.pin(0)->declared());
    // Slot 2 is left out and slot 0 is checked afterwards, so a status that landed on a
    // neighbouring slot would show.
    for (intptr_t slot : {1, 3, 4}) {
        SeEvent e{0, SeEventPinStatus, PinStreaming, 0, reinterpret_cast<void*>(slot)};
        m.record()->event(m.record()->object, &e);
    }
    EXPECT_EQ(m.seen, (std::vector<std::pair<int32_t, int32_t>>{{1, PinStreaming}, {3, PinStreaming}, {4, PinStreaming}}));
    EXPECT_EQ(m.pin(0)->status(), PinStatic);
}

TEST_F(ModuleBase, DispatcherAnswers)
{
    // Allocated with new because AudioClose deletes the module. After that call both m and r
    // dangle, so it has to remain the last step of the test.
    TableModule* m = new TableModule(ScriptedHost::callback, {{PinEnum, 0, true}});
    ModuleRecord* r = m->record();
    EXPECT_EQ(r->dispatcher(r, AudioSetSampleRate, 0, 0, nullptr, 48000.0f), 0);
    EXPECT_EQ(m->sampleRate(), 48000.0f);
    EXPECT_EQ(r->dispatcher(r, AudioSetBlockSize, 0, 256, nullptr, 0.0f), 0);
    EXPECT_EQ(m->blockSize(), 256);
    PinProperties p{};
    EXPECT_EQ(r->dispatcher(r, AudioPinProperties, 0, 0, &p, 0.0f), 1);
    EXPECT_EQ(r->dispatcher(r, AudioPinProperties, 1, 0, &p, 0.0f), 0);
    // Index 0 is valid and pinProperties writes through its pointer unchecked, so the null must be
    // caught before the hook is called.
    EXPECT_EQ(r->dispatcher(r, AudioPinProperties, 0, 0, nullptr, 0.0f), 0);
    // These opcodes answer 0 and leave no trace in hooks, which the exact list below confirms.
    for (int32_t op : {4, 5, 7, 9, 10, 11, 14, 99, -1}) EXPECT_EQ(r->dispatcher(r, op, 0, 0, nullptr, 0.0f), 0) << op;
    EXPECT_EQ(r->dispatcher(r, AudioResume, 0, 0, nullptr, 0.0f), 0);
    // A non-zero index makes resumeCounted(5) follow the plain resume; index 0 brings resume
    // alone.
    EXPECT_EQ(r->dispatcher(r, AudioResume, 5, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(m->hooks, (std::vector<std::string>{"resume", "resume", "resumeCounted 5"}));
    EXPECT_EQ(r->dispatcher(r, AudioClose, 0, 0, nullptr, 0.0f), 1);  // frees m
}

TEST_F(ModuleBase, ProcessBlockDescriptorIsSharedAndRewritten)
{
    TableModule a(ScriptedHost::callback, {}), b(ScriptedHost::callback, {});
    auto* first = reinterpret_cast<ProcessBlockDescriptor*>(a.dispatch(AudioProcessBlockQuery, 0, 0, nullptr, 0.0f));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->one, 1);
    EXPECT_EQ(first->block_size_bytes, 16);
    EXPECT_EQ(first->block, &a.processBlock());
    EXPECT_EQ(first->zero, 0);
    auto* second = reinterpret_cast<ProcessBlockDescriptor*>(b.dispatch(AudioProcessBlockQuery, 0, 0, nullptr, 0.0f));
    // Both modules answer with the same address, so a descriptor is valid only until the next
    // query from any module: first now describes b.
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->block, &b.processBlock());
}

TEST_F(ModuleBase, SendStatusPassesTheTimeAsPointer)
{
    host.pin_count = 1;
    TableModule m(ScriptedHost::callback, {{PinAudio, 0, true}});
    m.dispatch(AudioOpen, 0, 0, nullptr, 0.0f);
    // Opening makes calls of its own; clearing them leaves the status call as the only one.
    host.calls.clear();
    m.pin(0)->sendStatus(4321, PinStreaming);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].opcode, AudioHostSetPinStatus);
    EXPECT_EQ(host.calls[0].index, 0);
    EXPECT_EQ(host.calls[0].value, PinStreaming);
    // The time travels as an integer in the pointer argument, so it is compared as a number and
    // never followed.
    EXPECT_EQ(host.calls[0].pointer, 4321);
}

}  // namespace
