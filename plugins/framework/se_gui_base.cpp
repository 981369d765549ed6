/*
 * Passes the host's editor calls to one editor object and turns pin reads and writes into host
 * requests. Calls enter at editorDispatcher, which takes the object from the record and hands the
 * arguments to dispatch, where the opcode picks a virtual method. Requests go back through
 * callHost of the handle's owner. EditorClose deletes the object and the record inside it, so
 * neither may be used afterwards.
 */
#include "framework/se_gui_base.h"

#include <cstring>

namespace se {
namespace {

se_answer SE_CALL editorDispatcher(EditorRecord* record, int32_t opcode, int32_t index,
                                   int32_t value, void* pointer, float opt)
{
    if (!record || !record->object) return 0;
    // Nothing thrown inside an editor may reach the host.
    try {
        return static_cast<SEGUI_base*>(record->object)->dispatch(opcode, index, value, pointer, opt);
    } catch (...) {
        return 0;
    }
}

// The handle slot shared by every editor of the library.
GuiPinHandle g_sharedHandle{0, nullptr};

}  // namespace

std::string GuiPinHandle::text() const
{
    if (!m_owner) return {};
    const auto* text = reinterpret_cast<const char*>(m_owner->callHost(EditorHostPinText, m_pin));
    return text ? std::string(text) : std::string();
}

int32_t GuiPinHandle::intValue() const
{
    // Zero stays the answer when there is no owner or the host writes nothing.
    int32_t word = 0;
    if (m_owner) m_owner->callHost(EditorHostPinValue, m_pin, 0, &word);
    return word;
}

float GuiPinHandle::floatValue() const
{
    int32_t word = 0;
    if (m_owner) m_owner->callHost(EditorHostPinValue, m_pin, 0, &word);
    float value;
    // Copies the bits instead of converting: the word 0x3F800000 reads as 1.0f, where a cast would
    // give 1065353216.0f.
    std::memcpy(&value, &word, sizeof value);
    return value;
}

void GuiPinHandle::setInt(int32_t value) const
{
    if (m_owner) m_owner->callHost(EditorHostSetPinValue, m_pin, value, nullptr, 0.0f);
}

void GuiPinHandle::setFloat(float value) const
{
    // Same opcode as setInt, but the number travels in the float argument: 0.5f is sent as integer
    // 0 and float 0.5f.
    if (m_owner) m_owner->callHost(EditorHostSetPinValue, m_pin, 0, nullptr, value);
}

void GuiPinHandle::setText(const char* text) const
{
    if (m_owner) m_owner->callHost(EditorHostSetPinText, m_pin, 0, const_cast<char*>(text));
}

void GuiPinHandle::setListText(const char* text) const
{
    if (m_owner) m_owner->callHost(EditorHostSetPinListText, m_pin, 0, const_cast<char*>(text));
}

SEGUI_base::SEGUI_base(HostCallback callback, void* host_handle) : HostLink(callback, &m_record)
{
    std::memset(&m_record, 0, sizeof m_record);
    m_record.magic = EditorRecordMagic;
    m_record.revision = 1;
    m_record.dispatcher = editorDispatcher;
    m_record.host_handle = host_handle;
    // Stored as SEGUI_base*, the type editorDispatcher casts back to; the two must agree.
    m_record.object = this;
}

SEGUI_base::~SEGUI_base()
{
    // The shared handle must not keep pointing at a freed editor.
    if (g_sharedHandle.owner() == this) g_sharedHandle = GuiPinHandle{0, nullptr};
}

se_answer SEGUI_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt)
{
    const auto* window = static_cast<const WindowInfo*>(pointer);
    int32_t flags;
    // Mouse flags arrive as raw bits in the float. A numeric conversion would lose them: bits
    // 0x00000001 form a tiny fraction that converts to 0.
    std::memcpy(&flags, &opt, sizeof flags);
    switch (opcode) {
    case EditorInitialise: initialise(index == 1); return 0;
    case EditorClose:
        // Runs while the derived object is still whole; after the delete no member may be touched.
        close();
        delete this;
        return 1;
    case EditorPaint: paint(index, window); return 0;
    case EditorMouseDown: mouseDown(window, flags, {index, value}); return 0;
    case EditorMouseUp: mouseUp(window, flags, {index, value}); return 0;
    case EditorMouseMove: mouseMove(window, flags, {index, value}); return 0;
    // The identifier is in value and the byte count in index: index 12 with value 3 is message 3
    // of 12 bytes.
    case EditorAudioMessage: audioMessage(value, index, pointer); return 0;
    case EditorPinChanged: {
        // A local handle leaves the shared slot as it was.
        const GuiPinHandle handle{index, this};
        pinChanged(handle);
        return 0;
    }
    case EditorHook8: hook8(pointer); return 0;
    case EditorHook9: hook9(pointer); return 0;
    case EditorQuery10: return query10() ? 1 : 0;
    case EditorHook11: hook11(index); return 0;
    case EditorHook12: hook12(index); return 0;
    default: return 0;
    }
}

void SEGUI_base::initialise(bool) {}
void SEGUI_base::close() {}
void SEGUI_base::paint(intptr_t, const WindowInfo*) {}
void SEGUI_base::mouseDown(const WindowInfo*, int32_t, Point) {}
void SEGUI_base::mouseUp(const WindowInfo*, int32_t, Point) {}
void SEGUI_base::mouseMove(const WindowInfo*, int32_t, Point) {}
void SEGUI_base::hook8(void*) {}
void SEGUI_base::hook9(void*) {}
bool SEGUI_base::query10() { return false; }
void SEGUI_base::hook11(int32_t) {}
void SEGUI_base::hook12(int32_t) {}
void SEGUI_base::audioMessage(int32_t, int32_t, const void*) {}
void SEGUI_base::pinChanged(const GuiPinHandle&) {}

GuiPinHandle& SEGUI_base::pinHandle(int32_t n)
{
    // Overwrites the slot behind every reference returned earlier: after pinHandle(2) and then
    // pinHandle(5), both references name pin 5.
    g_sharedHandle = GuiPinHandle{n, this};
    return g_sharedHandle;
}

}  // namespace se
