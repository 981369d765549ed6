/*
 * Answers an editor's pin requests from stored pins: each write changes a copy and hands it to
 * editorWrote, so fields the request does not carry keep their values.
 */
#include "framework/host/stored_pins.h"

namespace se::host {

void StoredPinServices::pinTextWritten(int32_t pin, const char* text)
{
    StoredPin written = storedPin(pin);
    written.text = text;
    editorWrote(pin, written, true);
}

const char* StoredPinServices::pinText(int32_t pin)
{
    // Held in a member so the returned pointer outlives this call.
    m_answerText = storedPin(pin).text;
    return m_answerText.c_str();
}

PinNumber StoredPinServices::pinNumber(int32_t pin)
{
    const StoredPin& stored = storedPin(pin);
    return {stored.integer, stored.real};
}

void StoredPinServices::pinNumberWritten(int32_t pin, PinNumber number)
{
    StoredPin written = storedPin(pin);
    written.integer = number.integer;
    written.real = number.real;
    editorWrote(pin, written, true);
}

void StoredPinServices::pinListWritten(int32_t pin, const char* list)
{
    StoredPin written = storedPin(pin);
    written.list = list;
    // Passes false, unlike the text and number writes.
    editorWrote(pin, written, false);
}

}  // namespace se::host
