/*
 * Keeps copies of incoming events on a singly linked list sorted by unsigned time stamp. insert()
 * does the sorting, pop() detaches the earliest node for the caller to free, and restampBefore()
 * moves late stamps up to the clock without relinking.
 */
#include "event_queue.h"

#include <cstdlib>
#include <new>

namespace biquad::legacy {

bool EventQueue::insert(const SeEvent& event, uint32_t not_before)
{
    auto* queued = new (std::nothrow) LegacySeEvent;
    if (!queued) return false;
    queued->time_stamp = event.time_stamp;
    queued->type = event.type;
    queued->value = event.value;
    queued->second_value = event.second_value;
    queued->pointer = event.pointer;
    queued->next = nullptr;
    if (static_cast<uint32_t>(queued->time_stamp) < not_before) queued->time_stamp = static_cast<int32_t>(not_before);

    // Order is unsigned: a stamp of 0x80000000 is negative as stored but sorts after 0x7FFFFFFF.
    const uint32_t stamp = static_cast<uint32_t>(queued->time_stamp);
    // Walking the links instead of the nodes makes an insert at the head no special case.
    LegacySeEvent** link = &m_head;
    while (*link && static_cast<uint32_t>((*link)->time_stamp) <= stamp) link = &(*link)->next;
    queued->next = *link;
    *link = queued;
    return true;
}

LegacySeEvent* EventQueue::pop()
{
    LegacySeEvent* event = m_head;
    if (event) {
        m_head = event->next;
        event->next = nullptr;
    }
    return event;
}

void EventQueue::release(LegacySeEvent* event) { delete event; }

void EventQueue::restampBefore(uint32_t clock)
{
    // The queue is ordered, so the late events are a prefix of it.
    for (LegacySeEvent* e = m_head; e && static_cast<uint32_t>(e->time_stamp) < clock; e = e->next)
        e->time_stamp = static_cast<int32_t>(clock);
}

void EventQueue::clear()
{
    while (LegacySeEvent* event = pop()) {
        // Freed before the node, because the pointer is read from it.
        if (event->type == SeEventLegacyDeferred) std::free(event->pointer);
        release(event);
    }
}

}  // namespace biquad::legacy
