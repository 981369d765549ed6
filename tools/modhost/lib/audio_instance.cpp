/*
 * Turns a loaded plug-in library into the driver for its kind, handing the error string on to the
 * chosen class's create.
 */
#include "modhost/audio_instance.h"

#include "modhost/legacy_instance.h"
#include "modhost/module_instance.h"

namespace modhost {

std::unique_ptr<DrivenModule> createAudioHost(const PluginLibrary& library, std::string* error)
{
    switch (library.kind()) {
    case PluginKind::Module: return ModuleInstance::create(library, error);
    case PluginKind::Legacy: return LegacyInstance::create(library, error);
    }
    return nullptr;
}

}  // namespace modhost
