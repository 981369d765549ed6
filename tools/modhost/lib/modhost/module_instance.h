// One audio module of the newer framework driven the way a host drives it: pin slots
// and values, block buffers, stretches split at events, status reports, sleep.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modhost/driven_module.h"

namespace modhost {

struct EditorMessage {
    int32_t identifier;
    std::vector<uint8_t> data;
};


// Reads a module library's properties (index 0); false when the library answers 0.
bool readModuleProperties(const PluginLibrary& library, ModuleProperties& properties);

class ModuleInstance : public DrivenModule {
public:
    // Creates the audio object (makeModule index 0, type 1) and reads its pin list.
    static std::unique_ptr<ModuleInstance> create(const PluginLibrary& library, std::string* error);
    ~ModuleInstance() override;

    // Before open.
    void setSampleRate(float rate) override;
    void open() override;

    int32_t slotCount() const { return m_slotCount; }

    // A change the editor makes: stored at once, so that it reads back at once, and
    // written into the module and reported to it between stretches as setPinValue does.
    void storePinValue(int declared, const PinValue& value);

    // Messages for the editor (host opcode 17) are kept until an editor takes them.
    using MessageSink = std::function<void(const EditorMessage&)>;
    void setEditorSink(MessageSink sink);
    const std::vector<EditorMessage>& editorMessages() const { return m_messages; }

    ModuleRecord* record() const { return m_record; }
    void* object() const { return m_record ? m_record->object : nullptr; }
    se_answer dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                       float opt = 0.0f) override;

private:
    ModuleInstance() = default;

    // Stretches between the due changes, each change delivered as an event between them.
    void produceBlock(int64_t t0, int32_t n, const std::vector<Pending>& due) override;
    void deliver(const Pending& change);
    void processStretch(int32_t offset, int32_t frames);
    void writeVariable(int declared);

    // The newer generation's own requests.
    void messageToEditor(int32_t identifier, const void* data, int32_t bytes) override;
    void processChanged() override;

    ModuleRecord* m_record = nullptr;
    ProcessFn m_process = nullptr;  // as the module last announced it (host opcode 22)
    std::vector<EditorMessage> m_messages;
    MessageSink m_editorSink;
};

}  // namespace modhost
