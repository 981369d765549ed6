// The fixed file-name buffers: whatever the pin or the host hands over, nothing is
// written past them. The scripted host answers for the real one, which could not hand
// over a path without its end.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/bounded_text.h"
#include "support/scripted_host.h"
#include "velmora/editor/gui_module.h"

namespace {

// What the stand-in host hands over: the text of pin "File Name", and for opcode 24
// that many units of 'p', ended with a zero or not.
struct FakeHost {
    std::string file_name;
    size_t path_units = 0;
    bool terminate = true;
    std::u16string seen;  // the name the editor offered
    int32_t capacity = 0;

    std::optional<se_answer> answer(int32_t opcode, int32_t index, int32_t value, void* pointer)
    {
        switch (opcode) {
        case EditorHostPinText: return index == velmora::kPinFileName ? reinterpret_cast<se_answer>(file_name.c_str()) : 0;
        case EditorHostPinValue:
            if (pointer) std::memset(pointer, 0, 4);
            return 0;
        case EditorHostResolveFileName: {
            auto* units = static_cast<char16_t*>(pointer);
            capacity = value;
            seen.clear();
            for (int32_t i = 0; i < value && units[i]; ++i) seen += units[i];
            const size_t n = std::min<size_t>(path_units, static_cast<size_t>(value));
            for (size_t i = 0; i < n; ++i) units[i] = u'p';
            if (terminate && n < static_cast<size_t>(value)) units[n] = 0;
            return 1;
        }
        default: return std::nullopt;
        }
    }
};

}  // namespace

TEST(FileName, TitleAndPathNeverRunPastTheirBuffers)
{
    struct Case {
        size_t name_length, path_units;
        bool terminate;
        size_t offered;
        std::string path;
    };
    const Case cases[] = {
        {10, 40, true, 10, std::string(40, 'p')},
        {259, 299, true, 259, std::string(299, 'p')},
        // A host filling every unit: a path cut short is never proposed, the name is.
        {260, 300, true, 259, std::string(259, 'n')},
        {1000, 300, false, 259, std::string(259, 'n')},  // and one that leaves no terminator
        {5, 0, true, 5, ""},                             // a host that empties the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name_length);
        FakeHost fake{std::string(c.name_length, 'n'), c.path_units, c.terminate, {}, 0};
        test_support::ScriptedHost host;
        host.answer = [&fake](int32_t opcode, int32_t index, int32_t value, void* pointer) {
            return fake.answer(opcode, index, value, pointer);
        };
        velmora::GuiModule editor(nullptr, test_support::ScriptedHost::callback);
        editor.pinChanged(se::GuiPinHandle{velmora::kPinFileName, &editor});
        EXPECT_EQ(fake.capacity, 300);
        EXPECT_EQ(fake.seen, std::u16string(c.offered, u'n'));
        EXPECT_EQ(editor.filePath(), c.path);
    }
}

TEST(FileName, BoundedCopyShortensAndKeepsTheTerminatorInside)
{
    struct Guarded {
        std::array<char, 8> buffer;
        std::array<char, 8> guard;
    } g;
    g.guard.fill('g');
    EXPECT_FALSE(platform::copyBounded(g.buffer, "a much longer text"));
    EXPECT_EQ(platform::textIn(g.buffer), "a much ");
    EXPECT_EQ(std::string(g.guard.data(), 8), "gggggggg");
    EXPECT_TRUE(platform::copyBounded(g.buffer, "short"));
    EXPECT_EQ(platform::textIn(g.buffer), "short");
}
