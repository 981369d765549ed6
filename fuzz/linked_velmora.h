// The envelope plug-in linked into a fuzz target, reached through its entry functions
// as a host reaches the library's exports.
#pragma once

#include <memory>

#include "framework/plugin_exports.h"
#include "modhost/library.h"
#include "velmora/editor/gui_module.h"
#include "velmora/envelope_module.h"

namespace fuzz {

inline int32_t SE_CALL velmoraProperties(int32_t index, ModuleProperties* properties)
{
    static const se::ModuleDescription description{"Velmora", "Velmora (linked)", "", 0x180};
    return se::describeModule(description, index, properties);
}

inline void* SE_CALL velmoraMake(int32_t index, int32_t type, HostCallback callback, void* host_handle)
{
    return se::makeModuleOf<velmora::Module, velmora::GuiModule>(index, type, callback, host_handle);
}

inline const modhost::PluginLibrary& velmora()
{
    static const auto linked = modhost::PluginLibrary::linked("Velmora (linked)", velmoraProperties, velmoraMake);
    return *linked;
}

}  // namespace fuzz
