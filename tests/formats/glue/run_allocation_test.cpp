// The plug-ins' processing call allocates nothing of the glue's own, whatever the DAW
// changed before it: every parameter, Velmora's end stage (whose parameter text is
// then chosen, not written) and a restored node text.
#include <gtest/gtest.h>

#include <vector>

#include "dpf_instance.h"
#include "formats/adapter/module_host.h"
#include "support/allocation_counter.h"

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
                // The module's own allocations are the plug-in's, not the glue's.
                test_support::AllocationCount count(adapter::ModuleHost::insideModule);
                plugin->run(inputs, outputs, kBlock);
                allocations += count.stop();
            }
        }
        EXPECT_EQ(allocations, 0);
        plugin->deactivate();
    }
}

}  // namespace
}  // namespace glue_test
