/*
 * Counts plug-in calls, the allocations noted during them and the time spent processing. A
 * PluginCallScope marks a call for its lifetime, a HostCallScope suspends that mark while the
 * plug-in calls back, and each restores on exit what it found. Depth and kind belong to the
 * thread, while the totals are shared by the program.
 */
#include "modhost/process_watch.h"

#include <chrono>

namespace modhost::watch {
namespace {

// The host drives its plug-ins from one thread at a time; the counts are plain.
bool g_counted = false;
const char* g_whyNot = "this program does not interpose the allocator";
bool g_timing = false;
Totals g_totals;

thread_local int t_depth = 0;  // plug-in real-time calls entered, host callbacks leave it at 0
thread_local CallKind t_kind = CallKind::Process;

int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The reason is kept as a pointer, so its text must outlive its use. Null keeps the earlier
// reason.
void setAllocationCounting(bool counted, const char* why_not)
{
    g_counted = counted;
    if (why_not) g_whyNot = why_not;
}

bool allocationsCounted(const char** why_not)
{
    if (why_not) *why_not = g_counted ? "" : g_whyNot;
    return g_counted;
}

bool insidePluginCall() noexcept { return t_depth > 0; }

// Sorts by the current kind without testing the depth; insidePluginCall answers that question.
void noteAllocation(size_t bytes) noexcept
{
    if (t_kind == CallKind::Event)
        ++g_totals.event_allocations;
    else
        ++g_totals.process_allocations;
    g_totals.allocated_bytes += bytes;
}

const Totals& totals() noexcept { return g_totals; }
void resetTotals() noexcept { g_totals = Totals{}; }
// Change this only between calls: a scope reads the flag at both ends, and its start stays 0 if
// timing was off on entry.
void setTiming(bool on) noexcept { g_timing = on; }

PluginCallScope::PluginCallScope(CallKind kind) noexcept
    : m_kind(kind), m_outerKind(t_kind), m_outerDepth(t_depth), m_start(0)
{
    t_kind = kind;
    t_depth = m_outerDepth + 1;
    if (kind == CallKind::Process) {
        ++g_totals.process_calls;
        if (g_timing) m_start = nowNanoseconds();
    }
}

PluginCallScope::~PluginCallScope()
{
    if (m_kind == CallKind::Process && g_timing) g_totals.process_nanoseconds += nowNanoseconds() - m_start;
    t_depth = m_outerDepth;
    t_kind = m_outerKind;
}

// Only the depth is saved. A process call at depth 1 drops to 0 here, a plug-in call nested inside
// runs at 1, and unwinding gives 0, then 1 again.
HostCallScope::HostCallScope() noexcept : m_outerDepth(t_depth) { t_depth = 0; }
HostCallScope::~HostCallScope() { t_depth = m_outerDepth; }

}  // namespace modhost::watch
