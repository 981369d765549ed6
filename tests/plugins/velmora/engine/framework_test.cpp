// The envelope library's exports and records, as a host sees them.
#include <cstring>
#include <vector>

#include "support/scripted_host.h"
#include "engine_fixture.h"

namespace {

// Answers 0 to every host call, which is enough for tests that make a record but never open it.
se_answer SE_CALL silentHost(void*, int32_t, int32_t, int32_t, void*, float) { return 0; }

}  // namespace

TEST_F(VelmoraHost, PropertiesAreWrittenForIndexZeroOnly)
{
    ModuleProperties p{};
    ASSERT_TRUE(modhost::readModuleProperties(*library, p));
    EXPECT_STREQ(p.name, "Velmora");
    EXPECT_STREQ(p.identifier, "Velmora/Tarrow 1.0+");
    // Only the first 23 characters are compared, up to and including the line break, so the text
    // after them may change freely.
    EXPECT_EQ(std::strncmp(p.about, "Velmora module v1.0.4 \n", 23), 0);
    EXPECT_EQ(p.flags, 384);
    EXPECT_EQ(p.interface_version, 2230);

    ModuleProperties other;
    // The fill pattern makes stray writes visible. For index 1 the call answers 0 yet still stores
    // the interface version, so that one field is checked, put back to its pattern, and the rest
    // compared byte for byte.
    std::memset(&other, 0x5A, sizeof other);
    ModuleProperties untouched = other;
    EXPECT_EQ(library->getModuleProperties()(1, &other), 0);
    EXPECT_EQ(other.interface_version, 2230);
    other.interface_version = untouched.interface_version;
    EXPECT_EQ(std::memcmp(&other, &untouched, sizeof other), 0);
}

TEST_F(VelmoraHost, MakeModuleAnswersRecordsByType)
{
    MakeModuleFn make = library->makeModule();
    // The arguments are the module index and the record type. An unknown type gives null, and so
    // does an index other than 0, even with a type that is valid for index 0.
    EXPECT_EQ(make(0, 3, silentHost, nullptr), nullptr);
    EXPECT_EQ(make(1, 1, silentHost, nullptr), nullptr);
    EXPECT_EQ(make(-1, 2, silentHost, nullptr), nullptr);

    auto* record = static_cast<ModuleRecord*>(make(0, 1, silentHost, reinterpret_cast<void*>(0xBEEF)));
    ASSERT_NE(record, nullptr);
    // The cast compares the bit pattern, whatever the signedness of the field.
    EXPECT_EQ(static_cast<uint32_t>(record->magic), 0xFFC98314u);
    EXPECT_EQ(record->revision, 1);
    EXPECT_EQ(record->host_handle, reinterpret_cast<void*>(0xBEEF));
    EXPECT_NE(record->object, nullptr);
    EXPECT_NE(record->process, nullptr);
    // This record was never opened, and closing it must still answer 1. It stays the last use of
    // the record.
    EXPECT_EQ(record->dispatcher(record, AudioClose, 0, 0, nullptr, 0.0f), 1);
}

TEST_F(VelmoraHost, DeclaresSeventeenPinsAndSevenSlots)
{
    auto module = makeInstance();
    ASSERT_TRUE(module);
    // A null default_value means the pin declares no default at all, which the checks keep apart
    // from a declared default such as "0".
    struct Row {
        const char* name;
        int32_t direction, type, flags;
        const char* default_value;
        const char* list;
    };
    // The row position is the pin index, so the order matters as much as the contents: "Envelope
    // Out" has to stay at 5, where the engine tests look for its status reports.
    const Row rows[] = {
        {"Gate", 0, PinAudio, 0, "0", ""},
        {"Sustain Seg", 0, PinEnum, 0x8500, nullptr, ""},
        {"End Seg", 0, PinEnum, 0x8500, nullptr, ""},
        {"Invert", 0, PinEnum, 0x8400, "0", "No,Yes"},
        {"Amp/Mod", 0, PinEnum, 0x8400, "0", "Amp,Mod"},
        {"Envelope Out", 1, PinAudio, 0, nullptr, ""},
        {"EnvParams", 0, PinText, 0x8500, nullptr, ""},
        {"nodes", 0, PinText, 0x10500, nullptr, ""},
        {"Horiz Zoom", 0, PinFloat, 0x10500, nullptr, ""},
        {"Horiz Scroll Offset", 0, PinFloat, 0x10500, nullptr, ""},
        {"Load", 0, PinBool, 0x400, nullptr, ""},
        {"Save", 0, PinBool, 0x400, nullptr, ""},
        {"File Name", 0, PinText, 0x10410, "Envelope001.tr8", "tr8"},
        {"Bkgd RGB", 0, PinInt, 0x400, nullptr, ""},
        {"Text RGB", 0, PinInt, 0x400, nullptr, ""},
        {"Line RGB", 0, PinInt, 0x400, nullptr, ""},
        {"Node RGB", 0, PinInt, 0x400, nullptr, ""},
    };
    const auto& pins = module->pins();
    ASSERT_EQ(pins.size(), 17u);
    for (size_t i = 0; i < pins.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(pins[i].name, row.name);
        EXPECT_EQ(pins[i].direction, row.direction) << row.name;
        EXPECT_EQ(pins[i].data_type, row.type) << row.name;
        EXPECT_EQ(pins[i].flags, row.flags) << row.name;
        EXPECT_EQ(pins[i].has_default, row.default_value != nullptr) << row.name;
        if (row.default_value) {
            EXPECT_EQ(pins[i].default_value, row.default_value);
        }
        EXPECT_EQ(pins[i].list, row.list) << row.name;
        EXPECT_NE(pins[i].variable, nullptr) << row.name;
        // The first seven pins take slots equal to their index, and the remaining ten have no
        // slot, shown as -1.
        EXPECT_EQ(pins[i].slot, i < 7 ? static_cast<int>(i) : -1) << row.name;
    }
    // Index 17 is one past the last pin. The query must answer 0, and the name stays null in the
    // zeroed struct.
    PinProperties p;
    std::memset(&p, 0, sizeof p);
    EXPECT_EQ(module->dispatch(AudioPinProperties, 17, 0, &p), 0);
    EXPECT_EQ(p.name, nullptr);
    EXPECT_EQ(module->slotCount(), 7);
}

TEST_F(VelmoraHost, EditorMessageAndUnknownOpcodesChangeNothing)
{
    auto module = makeInstance();
    ASSERT_TRUE(module);
    float rate = 1.0f;
    EXPECT_EQ(module->dispatch(AudioEditorMessage, 4, MessageOpen, &rate), 0);
    for (int32_t op : {4, 5, 7, 9, 10, 11, 14, 1000}) EXPECT_EQ(module->dispatch(op), 0) << op;
    // The answer to this query is a pointer carried in the integer result, hence the cast.
    auto* descriptor = reinterpret_cast<ProcessBlockDescriptor*>(module->dispatch(AudioProcessBlockQuery));
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->block_size_bytes, 16);
    // The routine reached through the descriptor must be the same one the record exposes, so a
    // host may use either route.
    EXPECT_EQ(descriptor->block->function, module->record()->process);
}

TEST(EnvelopeSlots, AHostWithFewerPinSlotsIsAbsorbed)
{
    // The engine holds its gate and output buffers in pins 0 and 5; a host that answers
    // fewer slots gives it neither, and every call must still return unharmed.
    std::string error;
    // This test does not use the fixture, so it loads the library itself and drives the raw record
    // through a scripted host whose slot count it can choose.
    auto library = modhost::PluginLibrary::load(pluginPath("Velmora"), &error);
    ASSERT_TRUE(library) << error;
    // Slots count from 0, so even 5 of them end at index 4 and output pin 5 is absent in every
    // round. Gate pin 0 is absent only in the round with 0 slots.
    for (int32_t slots : {0, 1, 3, 5}) {
        test_support::ScriptedHost host;
        host.pin_count = slots;
        // All seven buffers exist whatever the slot count, each as long as the 64 frames that
        // process() is asked for below.
        host.buffers.assign(7, std::vector<float>(64, 1.0f));
        auto* record = static_cast<ModuleRecord*>(library->makeModule()(0, MakeAudioModule, test_support::ScriptedHost::callback, nullptr));
        ASSERT_NE(record, nullptr);
        record->dispatcher(record, AudioOpen, 0, 0, nullptr, 0.0f);
        // Streaming is announced for all seven slots, including those the host did not grant, with
        // the slot number carried in the event's pointer field.
        for (int32_t slot = 0; slot < 7; ++slot) {
            SeEvent event{0, SeEventPinStatus, PinStreaming, 0, reinterpret_cast<void*>(static_cast<intptr_t>(slot))};
            record->event(record->object, &event);
        }
        for (int i = 0; i < 3; ++i) record->process(record->object, 0, 64);
        // Status reports go out for the output pin, so without that pin not even one may be sent.
        EXPECT_EQ(host.count(AudioHostSetPinStatus), 0u) << slots << " slots: no output pin to report";
        EXPECT_EQ(record->dispatcher(record, AudioClose, 0, 0, nullptr, 0.0f), 1);
    }
}

// The host writes each pin's value into the variable the pin declares: each has its
// own, wide enough for the pin's type and overlapping no other.
TEST_F(VelmoraHost, EachPinDeclaresAVariableOfItsOwn)
{
    MakeModuleFn make = library->makeModule();
    auto* record = static_cast<ModuleRecord*>(make(0, 1, silentHost, nullptr));
    ASSERT_NE(record, nullptr);
    struct Span {
        // The range is half-open: a two-byte variable at 100 has end 102, and a neighbour starting
        // at 102 does not overlap it.
        uintptr_t begin, end;
        int32_t pin;
    };
    std::vector<Span> spans;
    for (int32_t n = 0; n < 17; ++n) {
        PinProperties p;
        // Zeroed for each pin, so a variable left unset shows as null instead of keeping the
        // previous pin's address.
        std::memset(&p, 0, sizeof p);
        ASSERT_EQ(record->dispatcher(record, AudioPinProperties, n, 0, &p, 0.0f), 1) << n;
        ASSERT_NE(p.variable, nullptr) << p.name;
        // These are the widths the host writes: a pointer for audio and text, two bytes for an
        // enum, a bool, and four bytes for float and int. A new pin type of another width needs
        // its own branch here.
        const size_t bytes = p.data_type == PinAudio || p.data_type == PinText ? sizeof(void*)
                             : p.data_type == PinEnum                         ? sizeof(int16_t)
                             : p.data_type == PinBool                         ? sizeof(bool)
                                                                              : sizeof(int32_t);
        const auto at = reinterpret_cast<uintptr_t>(p.variable);
        // Each width is also taken as the required alignment, so an enum needs an even address and
        // a float one divisible by 4.
        EXPECT_EQ(at % bytes, 0u) << p.name;
        spans.push_back({at, at + bytes, n});
    }
    // Starting j after i compares each pair once, 136 pairs for 17 pins.
    for (size_t i = 0; i < spans.size(); ++i)
        for (size_t j = i + 1; j < spans.size(); ++j)
            EXPECT_TRUE(spans[i].end <= spans[j].begin || spans[j].end <= spans[i].begin)
                << "pins " << spans[i].pin << " and " << spans[j].pin << " share bytes";
    record->dispatcher(record, AudioClose, 0, 0, nullptr, 0.0f);
}
