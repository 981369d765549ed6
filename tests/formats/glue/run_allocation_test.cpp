// The plug-ins' processing call allocates nothing of the glue's own, whatever the DAW
// changed before it: every parameter, Velmora's end stage (whose parameter text is
// then chosen, not written) and a restored node text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "dpf_instance.h"
#include "formats/adapter/module_host.h"

// Every allocation of the program outside the module's own code, while counting.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void count()
{
    if (g_counting.load(std::memory_order_relaxed) && !adapter::ModuleHost::insideModule()) g_allocations.fetch_add(1);
}
}  // namespace

void* operator new(size_t size)
{
    count();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    count();
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace glue_test {
namespace {

constexpr uint32_t kBlock = 128;

struct Plugin {
    const char* name;
    std::unique_ptr<DpfInstance> (*make)(double, uint32_t);
    int inputs;
};

TEST(DawPluginRun, ProcessingAllocatesNothingAfterAnyChange)
{
    for (const Plugin& p : {Plugin{"Velmora", makeVelmora, 1}, Plugin{"Module", makeModule, 9}}) {
        SCOPED_TRACE(p.name);
        const auto plugin = p.make(48000, kBlock);
        const std::vector<ParameterInfo> parameters = plugin->parameters();
        std::vector<float> input(kBlock), output(kBlock);
        for (uint32_t k = 0; k < kBlock; ++k) input[k] = (k / 16) % 2 ? 1.0f : -0.5f;
        std::vector<const float*> inputs(static_cast<size_t>(p.inputs), input.data());
        const std::vector<float*> outputs{output.data()};
        if (std::string(p.name) == "Velmora") plugin->setState("nodes", "(0.0,0.0)(0.5,10.0)(1.0,5.0)");
        plugin->activate();
        plugin->run(inputs, outputs, kBlock);

        long allocations = 0;
        for (uint32_t index = 0; index < parameters.size(); ++index) {
            // Every value the parameter takes, in a few steps; each reaches the module in run().
            for (const float fraction : {1.0f, 0.0f, 0.5f}) {
                const ParameterInfo& info = parameters[index];
                plugin->setParameter(index, info.minimum + fraction * (info.maximum - info.minimum));
                g_allocations = 0;
                g_counting = true;
                plugin->run(inputs, outputs, kBlock);
                g_counting = false;
                allocations += g_allocations.load();
            }
        }
        EXPECT_EQ(allocations, 0);
        plugin->deactivate();
    }
}

}  // namespace
}  // namespace glue_test
