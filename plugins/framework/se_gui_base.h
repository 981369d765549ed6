// Base of every editor: the record the host talks to, the editor dispatcher, and a
// small handle through which an editor reads and writes pins via the host.
#pragma once

#include <string>

#include "framework/host_link.h"

namespace se {

class SEGUI_base;

struct Point {
    int32_t x;  // pixels within the drawing area
    int32_t y;
};

// [editor] Names one pin of one editor; holds no value, every operation is one host
// request.
class GuiPinHandle {
public:
    GuiPinHandle(int32_t pin, SEGUI_base* owner) : m_pin(pin), m_owner(owner) {}

    int32_t index() const { return m_pin; }
    SEGUI_base* owner() const { return m_owner; }

    std::string text() const;   // host opcode 7, copied at once
    int32_t intValue() const;   // host opcode 14
    float floatValue() const;   // host opcode 14, the same word read as a float
    void setInt(int32_t value) const;  // host opcode 15
    void setFloat(float value) const;  // host opcode 15
    void setText(const char* text) const;      // host opcode 6
    void setListText(const char* text) const;  // host opcode 16

private:
    int32_t m_pin;
    SEGUI_base* m_owner;
};

class SEGUI_base : public HostLink {
public:
    // [editor] before initialise: from makeModule type 2.
    SEGUI_base(HostCallback callback, void* host_handle);
    // [editor] from opcode 1, after close().
    virtual ~SEGUI_base();

    // [editor] every dispatcher call from the host.
    virtual se_answer dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer,
                               float opt);
    // [editor] opcode 0, before paint and mouse: restored is true for a patch whose pins
    // the host kept.
    virtual void initialise(bool restored);
    // [editor] opcode 1, before destruction.
    virtual void close();
    // [editor] opcode 2, after initialise: the device context is valid for this call only.
    virtual void paint(intptr_t device_context, const WindowInfo* window);
    // [editor] opcodes 3, 4, 5, after initialise.
    virtual void mouseDown(const WindowInfo* window, int32_t flags, Point point);
    virtual void mouseUp(const WindowInfo* window, int32_t flags, Point point);
    virtual void mouseMove(const WindowInfo* window, int32_t flags, Point point);
    // [editor] opcodes 8 to 12: what they mean to the host is not known here; each hook is
    // named for its opcode, and its default (nothing, or false) is the answer.
    virtual void hook8(void* address);
    virtual void hook9(void* address);
    virtual bool query10();
    virtual void hook11(int32_t value);
    virtual void hook12(int32_t value);
    // [editor] opcode 6: a message the audio module sent through the host.
    virtual void audioMessage(int32_t identifier, int32_t byte_count, const void* data);
    // [editor] opcode 7: the host reports a pin's new value; the handle lives for this call.
    virtual void pinChanged(const GuiPinHandle& pin);

    // [editor] A handle for pin n in the one slot every editor of the library shares; use
    // it at once and keep no handle across calls.
    GuiPinHandle& pinHandle(int32_t n);
    // [editor] Asks the host for a paint call.
    void requestRedraw() const { callHost(EditorHostRedraw); }
    // [editor] The two requests an editor makes once, while it is constructed.
    void makeConstructionRequests() const
    {
        callHost(EditorHostConstruction3, 100, 60);
        callHost(EditorHostConstruction4, 1);
    }
    // [editor] Mouse capture for the drawing area of a mouse call.
    void captureMouse(const WindowInfo* window) const { callHost(EditorHostCaptureMouse, 0, 0, const_cast<WindowInfo*>(window)); }
    void releaseMouse(const WindowInfo* window) const { callHost(EditorHostReleaseMouse, 0, 0, const_cast<WindowInfo*>(window)); }
    bool mouseCaptured(const WindowInfo* window) const
    {
        return callHost(EditorHostIsMouseCaptured, 0, 0, const_cast<WindowInfo*>(window)) != 0;
    }
    // [editor] Lets the host rewrite a file name, `capacity` UTF-16 units, with the path to use.
    void resolveFileName(char16_t* buffer, int32_t capacity) const
    {
        callHost(EditorHostResolveFileName, 0, capacity, buffer);
    }

    EditorRecord* record() { return &m_record; }  // [any]

private:
    EditorRecord m_record;
};

}  // namespace se
