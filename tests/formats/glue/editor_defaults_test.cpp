// The DAW table's defaults and labels are what Velmora's editor writes into its pins
// when a new patch starts: the real editor, made as a host makes it, against the table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "formats/dpf/daw_ports.h"
#include "formats/velmora/pins.h"
#include "framework/plugin_exports.h"
#include "support/bits.h"
#include "velmora/editor/gui_module.h"
#include "velmora/editor/node_text.h"

namespace {

// Keeps every pin write of the editor and answers its reads with them.
class RecordingHost {
public:
    RecordingHost() { s_current = this; }
    ~RecordingHost() { s_current = nullptr; }

    static se_answer SE_CALL callback(void*, int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
    {
        RecordingHost* host = s_current;
        if (!host || index < 0 || index >= velmora::kPinCount) return 0;
        switch (opcode) {
        case EditorHostSetPinValue: {
            // A float pin takes the float, every other the integer.
            int32_t word = value;
            if (velmora::kPinRows[index].data_type == PinFloat) word = static_cast<int32_t>(test_support::bits(opt));
            host->words[index] = word;
            return 0;
        }
        case EditorHostPinValue:
            if (pointer && host->words.count(index)) std::memcpy(pointer, &host->words[index], sizeof(int32_t));
            return 0;
        case EditorHostSetPinText: host->texts[index] = pointer ? static_cast<const char*>(pointer) : ""; return 0;
        case EditorHostPinText: return reinterpret_cast<se_answer>(host->texts[index].c_str());
        case EditorHostSetPinListText: host->lists[index] = pointer ? static_cast<const char*>(pointer) : ""; return 0;
        default: return 0;
        }
    }

    float number(int pin) const
    {
        const int32_t word = words.at(pin);
        if (velmora::kPinRows[pin].data_type != PinFloat) return static_cast<float>(word);
        return test_support::floatOfBits(static_cast<uint32_t>(word));
    }

    std::map<int, int32_t> words;
    std::map<int, std::string> texts;
    std::map<int, std::string> lists;

private:
    static inline RecordingHost* s_current = nullptr;
};

TEST(VelmoraEditorDefaults, TheTableHoldsWhatANewEditorWrites)
{
    RecordingHost host;
    auto* record = static_cast<EditorRecord*>(se::makeEditorOf<velmora::GuiModule>(&RecordingHost::callback, &host));
    ASSERT_NE(record, nullptr);
    record->dispatcher(record, EditorInitialise, 0, 0, nullptr, 0.0f);  // a new instance

    for (int pin = 0; pin < velmora::kPinCount; ++pin) {
        const se::PinRow& row = velmora::kPinRows[pin];
        const adapter::DawPin& daw = velmora::kDawPins[pin];
        SCOPED_TRACE(row.name);
        if (daw.role == adapter::DawRole::Parameter) {
            ASSERT_TRUE(host.words.count(pin)) << "the editor writes no start value";
            EXPECT_EQ(host.number(pin), daw.default_value);
            EXPECT_TRUE(daw.minimum <= host.number(pin) && host.number(pin) <= daw.maximum);
        }
        // The items a DAW shows are the ones the editor offers.
        if (host.lists.count(pin) && row.data_type == PinEnum) {
            EXPECT_EQ(host.lists[pin], daw::enumList(row, daw));
        }
        if (daw.role == adapter::DawRole::Parameter && row.data_type == PinEnum && daw.labels) {
            EXPECT_TRUE(host.lists.count(pin)) << "labels the editor never offers";
        }
    }

    // String state: the file name the editor starts with is the state's default, and
    // the state's empty node text reads as the nodes the editor seeds.
    EXPECT_EQ(host.texts[velmora::kPinFileName], velmora::kPinRows[velmora::kPinFileName].default_value);
    ASSERT_TRUE(host.texts.count(velmora::kPinNodes));
    auto seeded = velmora::EnvelopeRecord::initial().node;
    auto from_default = seeded;
    ASSERT_TRUE(velmora::readNodeText(host.texts[velmora::kPinNodes], seeded));
    const char* state_default = velmora::kPinRows[velmora::kPinNodes].default_value;
    ASSERT_TRUE(velmora::readNodeText(state_default ? state_default : "", from_default));
    for (int k = 0; k < velmora::kNodes; ++k) {
        EXPECT_EQ(seeded[k].x, from_default[k].x);
        EXPECT_EQ(seeded[k].y, from_default[k].y);
    }

    record->dispatcher(record, EditorClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
