// The filter in a DAW: the generic plug-in over the older generation's module.
#include <new>

#include "biquad_module.h"
#include "daw_plugin.h"
#include "pins.h"
#include "plugin_exports.h"
#include "presets.h"

namespace biquad {
namespace {

LegacyModuleRecord* SE_CALL makeModule(HostCallback callback) { return se::makeLegacyModule<Module>(callback); }

struct Traits {
    static constexpr const auto& kRows = kPinRows;
    static constexpr const auto& kPins = kDawPins;
    static constexpr const auto& kPresets = biquad::kPresets;
    static adapter::PluginExports exports() { return {nullptr, nullptr, makeModule}; }
};

}  // namespace
}  // namespace biquad

START_NAMESPACE_DISTRHO

Plugin* createPlugin()
{
    try {
        return new DawPlugin<biquad::Traits>();
    } catch (...) {
        return nullptr;
    }
}

END_NAMESPACE_DISTRHO
