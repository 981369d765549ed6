#include "framework/legacy/event_queue.h"

#include <cstdlib>
#include <new>

namespace se::legacy {

bool EventQueue::insert(const SeEvent& event, uint32_t clock)
{
    auto* queued = new (std::nothrow) LegacySeEvent;
    if (!queued) return false;
    queued->time_stamp = event.time_stamp;
    queued->type = event.type;
    queued->value = event.value;
    queued->second_value = event.second_value;
    queued->pointer = event.pointer;
    queued->next = nullptr;
    if (distance(clock, static_cast<uint32_t>(queued->time_stamp)) < 0) queued->time_stamp = static_cast<int32_t>(clock);

    // Every queued event lies at or after the clock, so their distances from it order
    // them as their times do, across the wrap too.
    const int32_t due = distance(clock, static_cast<uint32_t>(queued->time_stamp));
    LegacySeEvent** link = &m_head;
    while (*link && distance(clock, static_cast<uint32_t>((*link)->time_stamp)) <= due) link = &(*link)->next;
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
    for (LegacySeEvent* e = m_head; e && distance(clock, static_cast<uint32_t>(e->time_stamp)) < 0; e = e->next)
        e->time_stamp = static_cast<int32_t>(clock);
}

void EventQueue::clear()
{
    while (LegacySeEvent* event = pop()) {
        if (event->type == SeEventLegacyDeferred) std::free(event->pointer);
        release(event);
    }
}

}  // namespace se::legacy
