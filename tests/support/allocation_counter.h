// Counts the allocations a test program makes through operator new while a count is
// open, on every thread: allocation_counter.cpp replaces the program's operator new and
// delete, so a test program links it once and only once. A count may leave out the
// allocations its filter names: the DAW glue's tests leave out those of the module's own
// code, which are the plug-in's business, not the glue's.
#pragma once

namespace test_support {

// True while an allocation is not to be counted.
using AllocationFilter = bool (*)() noexcept;

// Counts from its construction to stop() (or its end). One count at a time.
class AllocationCount {
public:
    explicit AllocationCount(AllocationFilter excluded = nullptr) noexcept;
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Ends the count and answers it.
    long stop() noexcept;

private:
    bool m_open = true;
    long m_counted = 0;
};

}  // namespace test_support
