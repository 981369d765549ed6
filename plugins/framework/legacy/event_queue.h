// The older framework's queue of timed events, kept in time order by the module itself.
#pragma once

#include <cstdint>

#include "framework/se_abi.h"

namespace se::legacy {

class EventQueue {
public:
    EventQueue() = default;
    ~EventQueue() { clear(); }
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Queues a copy of the host's event behind every event due at or before it, so
    // equal stamps keep their arrival order. Times are 32-bit and wrap: each stamp is
    // placed by its distance from `clock`, the time of the next frame. An event stamped
    // before `clock` (a host that broke its contract) is treated as due at `clock`.
    // False when the copy could not be allocated; the event is then dropped.
    bool insert(const SeEvent& event, uint32_t clock);

    LegacySeEvent* head() const { return m_head; }
    bool empty() const { return m_head == nullptr; }
    // Unlinks the head event; the caller frees it with release().
    LegacySeEvent* pop();
    static void release(LegacySeEvent* event);

    // Every event stamped before `clock` is restamped at `clock`; order is kept.
    void restampBefore(uint32_t clock);

    // Frames from `clock` to `stamp` on the wrapping 32-bit clock; negative for a stamp
    // before it. Half the clock's range lies ahead of any time, half behind.
    static int32_t distance(uint32_t clock, uint32_t stamp) { return static_cast<int32_t>(stamp - clock); }

    // Frees every queued event, with the block of any deferred call not yet run.
    void clear();

private:
    LegacySeEvent* m_head = nullptr;
};

}  // namespace se::legacy
