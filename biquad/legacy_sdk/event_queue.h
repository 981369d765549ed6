// The older framework's queue of timed events, kept in time order by the module itself.
#pragma once

#include <cstdint>

#include "se_abi.h"

namespace biquad::legacy {

class EventQueue {
public:
    EventQueue() = default;
    ~EventQueue() { clear(); }
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Queues a copy of the host's event behind every event stamped at or before it, so
    // equal stamps keep their arrival order. An event stamped before `not_before` (a
    // host that broke its contract) is treated as due at `not_before`. False when the
    // copy could not be allocated; the event is then dropped.
    bool insert(const SeEvent& event, uint32_t not_before);

    LegacySeEvent* head() const { return m_head; }
    bool empty() const { return m_head == nullptr; }
    // Unlinks the head event; the caller frees it with release().
    LegacySeEvent* pop();
    static void release(LegacySeEvent* event);

    // Every event stamped before `clock` is restamped at `clock`; order is kept.
    void restampBefore(uint32_t clock);
    // Frees every queued event, with the block of any deferred call not yet run.
    void clear();

private:
    LegacySeEvent* m_head = nullptr;
};

}  // namespace biquad::legacy
