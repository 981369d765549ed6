// Counts the allocations a plug-in makes inside its process calls, for `modhost
// validate`: the program's own allocator entry points see every allocation in the
// process and count those made while a plug-in's real-time call runs (the host library
// marks those calls). Natively the C entry points and operator new are interposed here
// and forward to the C library's allocator; under the sanitizers, whose allocator owns
// the entry points, its hooks report each allocation instead. On Windows a plug-in DLL
// allocates through the C runtime it imports itself, which a host cannot interpose.
//
// Under valgrind, which replaces a program's own allocator too, run with
// --soname-synonyms=somalloc=nouserintercepts: valgrind then replaces the C library's
// allocator, to which these entry points forward, and the counting stays.
#include "modhost/process_watch.h"

#if defined(_WIN32)

namespace {

struct Unavailable {
    Unavailable()
    {
        modhost::watch::setAllocationCounting(
            false, "a Windows plug-in allocates through the C runtime its DLL imports, which the host cannot interpose "
                   "without rewriting the DLL's import table");
    }
} g_unavailable;

}  // namespace

#else

#if defined(__SANITIZE_ADDRESS__)
#define MODHOST_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MODHOST_SANITIZER_ALLOCATOR 1
#endif
#endif

#if defined(MODHOST_SANITIZER_ALLOCATOR)

#include <cstddef>

// The sanitizer runtime's hook interface (GCC ships the runtime without its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

void onAllocation(const volatile void*, size_t size)
{
    if (modhost::watch::insidePluginCall()) modhost::watch::noteAllocation(size);
}
void onRelease(const volatile void*) {}

struct Hooks {
    Hooks()
    {
        const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
        modhost::watch::setAllocationCounting(installed, "the sanitizer's allocator took no hooks");
    }
} g_hooks;

}  // namespace

#else

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using Malloc = void* (*)(size_t);
using Calloc = void* (*)(size_t, size_t);
using Realloc = void* (*)(void*, size_t);
using Free = void (*)(void*);
using Memalign = void* (*)(size_t, size_t);
using PosixMemalign = int (*)(void**, size_t, size_t);

Malloc g_malloc = nullptr;
Calloc g_calloc = nullptr;
Realloc g_realloc = nullptr;
Free g_free = nullptr;
Memalign g_memalign = nullptr;
Memalign g_aligned_alloc = nullptr;
PosixMemalign g_posix_memalign = nullptr;
Malloc g_valloc = nullptr;

// While the C library's entry points are looked up, the lookup may allocate itself:
// those few blocks come from here and are never freed.
alignas(64) char g_bootstrap[1 << 16];
size_t g_bootstrapUsed = 0;
bool g_resolving = false;

void* bootstrapAllocate(size_t size)
{
    const size_t start = (g_bootstrapUsed + 63) & ~size_t{63};
    if (start + size > sizeof g_bootstrap) return nullptr;
    g_bootstrapUsed = start + size;
    return g_bootstrap + start;
}

bool fromBootstrap(const void* p)
{
    return p >= static_cast<const void*>(g_bootstrap) && p < static_cast<const void*>(g_bootstrap + sizeof g_bootstrap);
}

template <class Fn>
Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool resolve()
{
    if (g_malloc) return true;
    if (g_resolving) return false;
    g_resolving = true;
    g_malloc = next<Malloc>("malloc");
    g_calloc = next<Calloc>("calloc");
    g_realloc = next<Realloc>("realloc");
    g_free = next<Free>("free");
    g_memalign = next<Memalign>("memalign");
    g_aligned_alloc = next<Memalign>("aligned_alloc");
    g_posix_memalign = next<PosixMemalign>("posix_memalign");
    g_valloc = next<Malloc>("valloc");
    g_resolving = false;
    return g_malloc != nullptr;
}

inline void count(size_t size)
{
    if (modhost::watch::insidePluginCall()) modhost::watch::noteAllocation(size);
}

struct Available {
    Available()
    {
        resolve();
        modhost::watch::setAllocationCounting(g_malloc && g_free, "the C library's allocator could not be found");
    }
} g_available;

}  // namespace

extern "C" {

void* malloc(size_t size)
{
    if (!resolve()) return bootstrapAllocate(size);
    count(size);
    return g_malloc(size);
}

void* calloc(size_t n, size_t size)
{
    if (!resolve()) {
        // The bootstrap area starts zeroed and is never reused.
        if (size != 0 && n > static_cast<size_t>(-1) / size) return nullptr;
        return bootstrapAllocate(n * size);
    }
    count(n * size);
    return g_calloc(n, size);
}

void free(void* p)
{
    if (!p || fromBootstrap(p)) return;
    if (resolve()) g_free(p);
}

void* realloc(void* p, size_t size)
{
    if (fromBootstrap(p)) {
        void* moved = malloc(size);
        if (moved) std::memcpy(moved, p, std::min(size, sizeof g_bootstrap - static_cast<size_t>(static_cast<char*>(p) - g_bootstrap)));
        return moved;
    }
    if (!resolve()) return bootstrapAllocate(size);
    count(size);
    return g_realloc(p, size);
}

void* memalign(size_t alignment, size_t size)
{
    if (!resolve() || !g_memalign) return nullptr;
    count(size);
    return g_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    if (!resolve() || !g_aligned_alloc) return nullptr;
    count(size);
    return g_aligned_alloc(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    if (!resolve() || !g_posix_memalign) return 12;  // ENOMEM
    count(size);
    return g_posix_memalign(out, alignment, size);
}

void* valloc(size_t size)
{
    if (!resolve() || !g_valloc) return nullptr;
    count(size);
    return g_valloc(size);
}

}  // extern "C"

// operator new and delete on the entry points above, so that what C++ allocates is
// counted whichever allocator the process runs on.
void* operator new(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return ::operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new(size_t size, std::align_val_t alignment)
{
    void* p = nullptr;
    if (posix_memalign(&p, std::max(static_cast<size_t>(alignment), sizeof(void*)), size ? size : 1) != 0) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    void* p = nullptr;
    return posix_memalign(&p, std::max(static_cast<size_t>(alignment), sizeof(void*)), size ? size : 1) == 0 ? p : nullptr;
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return ::operator new(size, alignment, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#endif
#endif
