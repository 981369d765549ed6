// The filter in a DAW: the generic plug-in over the older generation's module.
#include <new>

#include "biquad/biquad_module.h"
#include "formats/biquad/pins.h"
#include "formats/biquad/presets.h"
#include "formats/dpf/daw_plugin.h"
#include "framework/plugin_exports.h"

namespace biquad {
namespace {

LegacyModuleRecord* SE_CALL makeModule(HostCallback callback) { return se::makeLegacyModule<Module>(callback); }

struct Traits {
    static constexpr const auto& kRows = kPinRows;
    static constexpr const auto& kPins = kDawPins;
    // Qualified, since the bare name here would mean the member being declared.
    static constexpr const auto& kPresets = biquad::kPresets;
    static adapter::PluginExports exports() { return {nullptr, nullptr, makeModule}; }
};

}  // namespace
}  // namespace biquad

START_NAMESPACE_DISTRHO

Plugin* createPlugin()
{
    // Exceptions end here: if the constructor throws, say on a failed allocation, DPF gets a null
    // plug-in and nothing unwinds into its C++ or the host's frames.
    try {
        return new DawPlugin<biquad::Traits>();
    } catch (...) {
        return nullptr;
    }
}

END_NAMESPACE_DISTRHO
