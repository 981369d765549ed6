/*
 * Makes an audio object through the library's export, reads its pins, and then forwards each call
 * straight to the entries of its record. Either m_module or m_legacy is set, by library kind, and
 * m_record mirrors whichever it is until closing clears both. Calls back from the plug-in arrive
 * in onHostCall, which has them answered from the public fields. Set those fields, then call
 * prepare, before opening the object.
 */
#include "validate/raw_object.h"

#include <algorithm>

namespace modhost::validate {
namespace {

constexpr int32_t kMostPins = 4096;

std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

std::unique_ptr<RawObject> RawObject::create(const PluginLibrary& library, std::string* error)
{
    std::unique_ptr<RawObject> object(new RawObject);
    object->m_kind = library.kind();
    bool made = false;
    if (library.kind() == PluginKind::Module) {
        // The last lambda decides whether a returned record is accepted. It does not require a
        // process entry here, unlike the legacy branch, so process() tests m_process before
        // calling it.
        made = object->adopt(
            object->m_module,
            [&](HostCallback callback, void* handle) { return library.makeModule()(0, MakeAudioModule, callback, handle); },
            [](const ModuleRecord& r) { return r.magic == ModuleRecordMagic && r.dispatcher && r.object; });
        if (made) {
            object->m_record = object->m_module;
            object->m_process = object->m_module->process;
        }
    } else {
        made = object->adopt(
            object->m_legacy, [&](HostCallback callback, void*) { return library.legacyMain()(callback); },
            [](const LegacyModuleRecord& r) { return r.magic == LegacyRecordMagic && r.dispatcher && r.process; });
        if (made) object->m_record = object->m_legacy;
    }
    // On failure m_record is still null, so destroying the object here dispatches no close.
    if (!made) {
        if (error) *error = library.path() + ": no audio object record";
        return nullptr;
    }
    const auto generation =
        library.kind() == PluginKind::Legacy ? se::host::Generation::Older : se::host::Generation::Newer;
    RawObject* raw = object.get();
    auto dispatcher = [raw](int32_t opcode, int32_t index, int32_t value, void* pointer) {
        return raw->dispatch(opcode, index, value, pointer);
    };
    se::host::readPinRows(generation, kMostPins, dispatcher, [raw](int n, const PinProperties& properties, int32_t slot) {
        PinInfo pin;
        pin.declared = n;
        pin.slot = slot;
        // Holds the last slot given plus one: slots 0, -1, 1 leave 2, because a pin without a slot
        // is passed over.
        if (slot >= 0) raw->m_declaredSlots = slot + 1;
        pin.direction = properties.direction;
        pin.data_type = properties.data_type;
        pin.flags = properties.flags;
        pin.name = textOf(properties.name);
        pin.list = textOf(properties.list);
        pin.variable = properties.variable;
        raw->m_pins.push_back(pin);
    });
    return object;
}

RawObject::~RawObject() { close(); }

void RawObject::close()
{
    // A repeated close, or the destructor after one, stops here once dispatch has cleared
    // m_record.
    if (!m_record) return;
    dispatch(m_kind == PluginKind::Module ? int32_t{AudioClose} : int32_t{LegacyClose});
}

void RawObject::prepare(int32_t frames)
{
    m_frames = std::max<int32_t>(frames, 1);
    // Only the buffers are clamped: with pin_count 5000 there are 4096 of them, while pinSlotCount
    // still answers 5000.
    const int32_t slots = std::clamp<int32_t>(pin_count, 0, kMostBuffers);
    // This replaces the old buffers, so addresses handed out earlier must no longer be used; the
    // loop below rewrites the pin variables.
    m_buffers.assign(static_cast<size_t>(slots), std::vector<float>(static_cast<size_t>(m_frames), 0.0f));
    for (const PinInfo& pin : m_pins) {
        if (pin.data_type != PinAudio || !pin.variable || pin.slot < 0) continue;
        // A declared pin at or above the pin count gets null, as all do when give_buffers is
        // false.
        float* address = give_buffers && pin.slot < slots ? m_buffers[static_cast<size_t>(pin.slot)].data() : nullptr;
        *static_cast<float**>(pin.variable) = address;
    }
}

float* RawObject::buffer(int32_t slot)
{
    if (!give_buffers || slot < 0 || static_cast<size_t>(slot) >= m_buffers.size()) return nullptr;
    return m_buffers[static_cast<size_t>(slot)].data();
}

se_answer RawObject::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    if (m_module) {
        const se_answer answer = dispatchRecord(m_module, AudioClose, opcode, index, value, pointer, opt);
        // A close nulls the record pointer, and alive() must turn false with it.
        if (!m_module) m_record = nullptr;
        return answer;
    }
    if (m_legacy) {
        const se_answer answer = dispatchRecord(m_legacy, LegacyClose, opcode, index, value, pointer, opt);
        if (!m_legacy) m_record = nullptr;
        return answer;
    }
    return 0;
}

void RawObject::process(int32_t offset, int32_t frames)
{
    if (m_module && m_process) m_process(m_module->object, offset, frames);
    if (m_legacy && m_legacy->process) m_legacy->process(m_legacy, offset, frames);
}

void RawObject::event(SeEvent* event)
{
    if (m_module && m_module->event) m_module->event(m_module->object, event);
    // The legacy record takes events through its dispatcher, as an opcode.
    if (m_legacy) dispatch(LegacyQueueEvent, 0, 0, event);
}

void RawObject::processWithoutObject(int32_t offset, int32_t frames)
{
    if (m_module && m_process) m_process(nullptr, offset, frames);
    if (m_legacy && m_legacy->process) m_legacy->process(nullptr, offset, frames);
}

void RawObject::eventWithoutObject(SeEvent* event)
{
    if (m_module && m_module->event) m_module->event(nullptr, event);
    // Calls the dispatcher directly, since dispatch() would work on the real record.
    if (m_legacy && m_legacy->dispatcher) m_legacy->dispatcher(nullptr, LegacyQueueEvent, 0, 0, event, 0.0f);
}

se_answer RawObject::onHostCall(int32_t opcode, int32_t index, int32_t value, void* pointer, float)
{
    ++requests;
    return se::host::serveAudioRequest(*this, opcode, index, value, pointer);
}

void RawObject::processChanged()
{
    // process() uses this stored copy, so a new entry in the record takes effect only once the
    // plug-in announces it.
    if (m_module) m_process = m_module->process;
}

}  // namespace modhost::validate
