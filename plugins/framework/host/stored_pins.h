// An editor's pin requests served from a host's store of pin values: reads answer from
// the store, and each write reaches the host as the stored value with the write applied,
// for the host to store and to do with what its policy says (echo it to the editor, tell
// a DAW, forward it to the audio module). Editor side only: the values hold texts.
#pragma once

#include <cstdint>
#include <string>

#include "framework/host/requests.h"

namespace se::host {

// A pin's value as a host stores it; which member counts follows the pin's data type.
struct StoredPin {
    int32_t integer = 0;  // Enum, Bool, Int
    float real = 0.0f;    // Float, and the constant of an Audio pin
    std::string text;     // Text
    std::string list;     // list text, when the editor supplied one
};

class StoredPinServices : public EditorServices {
protected:
    ~StoredPinServices() = default;

    // [editor] The stored value of a pin that exists.
    virtual const StoredPin& storedPin(int32_t pin) = 0;
    // [editor] The editor wrote the pin. A new list text is no new value (`new_value`
    // false): the host stores it and tells no one.
    virtual void editorWrote(int32_t pin, const StoredPin& value, bool new_value) = 0;

private:
    void pinTextWritten(int32_t pin, const char* text) final;
    const char* pinText(int32_t pin) final;
    PinNumber pinNumber(int32_t pin) final;
    void pinNumberWritten(int32_t pin, PinNumber number) final;
    void pinListWritten(int32_t pin, const char* list) final;

    std::string m_answerText;  // the text answered to request 7, valid until the next
};

}  // namespace se::host
