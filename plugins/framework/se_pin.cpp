/*
 * Sets up a module's pin slots and reports their status to the host. PinArray::allocate first
 * makes each slot empty with its owner and index, and init then turns slots into working pins.
 * Status goes out through the owner's callHost.
 */
#include "framework/se_pin.h"

#include <new>

namespace se {

void SEPin::init(HostLink* owner, int32_t index, void* variable, int32_t data_type,
                 bool int_has_storage)
{
    m_owner = owner;
    m_index = index;
    m_dataType = data_type;
    m_status = PinStatic;
    m_variable = variable;
    m_declared = true;
    m_storage.integer = 0;
    if (variable) return;

    switch (data_type) {
    case PinEnum: m_storage.enum_value = 0; m_variable = &m_storage; break;
    case PinBool: m_storage.flag = 0; m_variable = &m_storage; break;
    case PinAudio:
        // The slot stores the buffer's address, so variable() yields a pointer to a float pointer,
        // not to the samples.
        m_storage.buffer = reinterpret_cast<float*>(owner->callHost(AudioHostPinBuffer, index));
        m_variable = &m_storage;
        break;
    case PinFloat: m_storage.real = 0.0f; m_variable = &m_storage; break;
    case PinInt:
        if (int_has_storage) {
            m_storage.integer = 0;
            m_variable = &m_storage;
        }
        break;
    default: break;
    }
}

void SEPin::initEmpty(HostLink* owner, int32_t index)
{
    m_owner = owner;
    m_index = index;
    m_status = PinStatic;
    m_variable = nullptr;
    m_declared = false;
    m_storage.integer = 0;
}

void SEPin::sendStatus(int32_t time, int32_t status) const
{
    if (!m_owner) return;
    // The time travels as a number in the pointer argument: time 480 becomes pointer value 480,
    // never to be dereferenced.
    m_owner->callHost(AudioHostSetPinStatus, m_index, status,
                      reinterpret_cast<void*>(static_cast<intptr_t>(time)), 0.0f);
}

bool PinArray::allocate(int32_t count, HostLink* owner)
{
    // Freeing first means that a failure below leaves a count of 0 and no stale pins.
    release();
    if (count <= 0) return false;
    m_pins = new (std::nothrow) SEPin[static_cast<size_t>(count)];
    if (!m_pins) return false;
    m_count = count;
    for (int32_t i = 0; i < count; ++i) m_pins[i].initEmpty(owner, i);
    return true;
}

void PinArray::release()
{
    delete[] m_pins;
    m_pins = nullptr;
    m_count = 0;
}

}  // namespace se
