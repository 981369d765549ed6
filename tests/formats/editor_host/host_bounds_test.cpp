// The host keeps an editor that misbehaves from stopping the DAW: an editor that writes a
// pin each time it is told of one ends after a bounded echo, and a record that is no
// editor's is never driven.
#include <gtest/gtest.h>

#include "formats/editor_host/editor_host.h"
#include "ui_fixture.h"

namespace daw_ui_test {
namespace {

// An editor that answers every report of a pin by writing that pin one higher.
struct EchoingEditor {
    EditorRecord record{};
    HostCallback callback = nullptr;
    int reports = 0;

    static se_answer SE_CALL dispatch(EditorRecord* record, int32_t opcode, int32_t index, int32_t, void*, float)
    {
        auto* self = static_cast<EchoingEditor*>(record->object);
        if (opcode == EditorClose) {
            delete self;
            return 1;
        }
        if (opcode == EditorPinChanged) {
            ++self->reports;
            int32_t word = 0;
            self->callback(record, EditorHostPinValue, index, 0, &word, 0.0f);
            self->callback(record, EditorHostSetPinValue, index, word + 1, nullptr, 0.0f);
        }
        return 0;
    }
    static void* make(HostCallback callback, void* host_handle)
    {
        auto* editor = new EchoingEditor;
        editor->record.magic = EditorRecordMagic;
        editor->record.dispatcher = &EchoingEditor::dispatch;
        editor->record.host_handle = host_handle;
        editor->record.object = editor;
        editor->callback = callback;
        s_last = editor;
        return &editor->record;
    }
    static inline EchoingEditor* s_last = nullptr;
};

TEST(EditorHostBounds, EditorThatWritesEveryReportedPinEnds)
{
    RecordingDaw daw;
    daw_ui::EditorPlugin plugin = daw_ui::velmoraEditor(kVelmoraPins);
    plugin.make = &EchoingEditor::make;
    daw_ui::EditorHost host(plugin, daw, daw_ui::kVelmoraArea, 44100.0f);
    ASSERT_TRUE(host.valid());
    host.setParameter(static_cast<uint32_t>(adapter::parameterIndexOf(kVelmoraPins, velmora::kPinTextRgb)), 5.0f);
    // Each write was stored and told to the DAW; the reports stopped at the bound.
    const int reports = EchoingEditor::s_last->reports;
    EXPECT_GT(reports, 1);
    EXPECT_LE(reports, 64);
    EXPECT_EQ(host.pin(velmora::kPinTextRgb).integer, 5 + reports);
    EXPECT_EQ(static_cast<int>(daw.parameters.size()), reports);
}

TEST(EditorHostBounds, RecordThatIsNoEditorsIsNotDriven)
{
    RecordingDaw daw;
    daw_ui::EditorPlugin plugin = daw_ui::velmoraEditor(kVelmoraPins);
    static EditorRecord foreign{};
    foreign.magic = 0x12345678;
    plugin.make = [](HostCallback, void*) -> void* { return &foreign; };
    daw_ui::EditorHost host(plugin, daw, daw_ui::kVelmoraArea, 44100.0f);
    EXPECT_FALSE(host.valid());
    EXPECT_EQ(host.paint().pixels, nullptr);
}

}  // namespace
}  // namespace daw_ui_test
