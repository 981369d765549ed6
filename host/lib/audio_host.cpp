/*
 * Picks the host class for a loaded library by its kind, and answers null where there is none.
 */
#include "modhost/audio_host.h"

#include "modhost/module_instance.h"

namespace modhost {

std::unique_ptr<AudioHost> createAudioHost(const PluginLibrary& library, std::string* error)
{
    switch (library.kind()) {
    case PluginKind::Module: return ModuleInstance::create(library, error);
    case PluginKind::Legacy:
        if (error) *error = library.path() + ": the legacy interface is not driven yet";
        return nullptr;
    }
    // Reached only by a kind outside the cases above; error stays as it was.
    return nullptr;
}

}  // namespace modhost
