// The replaced allocation functions of a test program that counts its allocations
// (allocation_counter.h). They forward to malloc and free; the count and its filter are
// atomics, for a module may allocate on a thread of its own.
#include "support/allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<test_support::AllocationFilter> g_excluded{nullptr};
std::atomic<long> g_allocations{0};

void count() noexcept
{
    if (!g_counting.load(std::memory_order_relaxed)) return;
    const test_support::AllocationFilter excluded = g_excluded.load(std::memory_order_relaxed);
    if (excluded && excluded()) return;
    g_allocations.fetch_add(1);
}

}  // namespace

namespace test_support {

AllocationCount::AllocationCount(AllocationFilter excluded) noexcept
{
    g_excluded = excluded;
    g_allocations = 0;
    g_counting = true;
}

AllocationCount::~AllocationCount() { stop(); }

long AllocationCount::stop() noexcept
{
    if (m_open) {
        g_counting = false;
        m_open = false;
        m_counted = g_allocations.load();
    }
    return m_counted;
}

}  // namespace test_support

void* operator new(std::size_t size)
{
    count();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    count();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
