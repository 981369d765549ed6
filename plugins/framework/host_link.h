// The part of every framework object that talks to the host: the callback it was
// given and its own record, which goes first in every request.
#pragma once

#include "framework/se_abi.h"

namespace se {

class HostLink {
public:
    // [any] From the side the object runs on; without a callback every request counts as
    // answered 0.
    se_answer callHost(int32_t opcode, int32_t index = 0, int32_t value = 0,
                       void* pointer = nullptr, float opt = 0.0f) const
    {
        return m_callback ? m_callback(m_hostRecord, opcode, index, value, pointer, opt) : 0;
    }
    HostCallback hostCallback() const { return m_callback; }

protected:
    HostLink(HostCallback callback, void* own_record) : m_callback(callback), m_hostRecord(own_record) {}
    ~HostLink() = default;
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

private:
    HostCallback m_callback;
    void* m_hostRecord;
};

}  // namespace se
