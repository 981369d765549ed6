// What the host sees of a plug-in's real-time calls (process calls and the events
// delivered between stretches): the allocations the plug-in makes inside them and the
// time they take. A program that interposes the allocator (modhost) asks here whether
// an allocation is made inside such a call; the host's own code that the plug-in
// reaches through its callback meanwhile does not count.
#pragma once

#include <cstddef>
#include <cstdint>

namespace modhost::watch {

enum class CallKind { Process, Event };

// Set once by a program that counts allocations, before any plug-in runs; without it
// `allocationsCounted` is false and says why.
void setAllocationCounting(bool counted, const char* why_not);
bool allocationsCounted(const char** why_not = nullptr);

// Read by the allocator hooks: true inside a plug-in's real-time call and outside the
// host's callback code. Safe to call from inside malloc.
bool insidePluginCall() noexcept;
void noteAllocation(size_t bytes) noexcept;

struct Totals {
    uint64_t process_allocations = 0;
    uint64_t event_allocations = 0;
    uint64_t allocated_bytes = 0;
    uint64_t process_calls = 0;
    int64_t process_nanoseconds = 0;  // only while timing is on
};
const Totals& totals() noexcept;
void resetTotals() noexcept;
// Process calls are timed only while this is on: two clock reads per call.
void setTiming(bool on) noexcept;

// Around every process call and event delivery the host makes.
class PluginCallScope {
public:
    explicit PluginCallScope(CallKind kind) noexcept;
    ~PluginCallScope();
    PluginCallScope(const PluginCallScope&) = delete;
    PluginCallScope& operator=(const PluginCallScope&) = delete;

private:
    CallKind m_kind;
    CallKind m_outerKind;
    int m_outerDepth;
    int64_t m_start;
};

// Around the host's answer to a plug-in's request.
class HostCallScope {
public:
    HostCallScope() noexcept;
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

private:
    int m_outerDepth;
};

}  // namespace modhost::watch
