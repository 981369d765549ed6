/*
 * Opens a plug-in from disk, or wraps entry points already linked into the program, and gives the
 * host the same kind of object for both. Loading looks up the exports by name and settles the
 * plug-in's kind from the ones it finds. Three small helpers, chosen at compile time, hold the
 * platform differences, so the code after them is shared. A stored handle is released by the
 * destructor.
 */
#include "modhost/library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace modhost {
namespace {

#if defined(_WIN32)
void* openLibrary(const std::string& path, std::string* error)
{
    HMODULE handle = LoadLibraryA(path.c_str());
    if (!handle && error) *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(handle);
}
void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openLibrary(const std::string& path, std::string* error)
{
    // A bare file name would search the system paths; a plug-in is named by path.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, and not at a later
    // call. RTLD_LOCAL keeps common export names such as "main" from serving libraries loaded
    // afterwards.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        // dlerror may answer null, which must not reach a std::string.
        const char* message = dlerror();
        *error = "cannot load " + path + (message ? std::string(": ") + message : std::string());
    }
    return handle;
}
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::string& path, std::string* error)
{
    void* handle = openLibrary(path, error);
    if (!handle) return nullptr;
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    // Stored before the exports are checked, so that the failure return below also closes the
    // library, through the destructor.
    library->m_handle = handle;
    library->m_path = path;
    library->m_getModuleProperties =
        reinterpret_cast<GetModulePropertiesFn>(findSymbol(handle, "getModuleProperties"));
    library->m_makeModule = reinterpret_cast<MakeModuleFn>(findSymbol(handle, "makeModule"));
    library->m_legacyMain = reinterpret_cast<LegacyMainFn>(findSymbol(handle, "main"));
    // Both module exports are needed; with only one of them the library can still count as Legacy
    // through "main". One that exports all three is a Module.
    if (library->m_getModuleProperties && library->m_makeModule) {
        library->m_kind = PluginKind::Module;
    } else if (library->m_legacyMain) {
        library->m_kind = PluginKind::Legacy;
    } else {
        if (error) *error = path + " is not a plug-in of this interface (no getModuleProperties/makeModule or main export)";
        return nullptr;
    }
    return library;
}

std::unique_ptr<PluginLibrary> PluginLibrary::linked(const std::string& name, GetModulePropertiesFn properties,
                                                     MakeModuleFn make)
{
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    library->m_path = name;
    library->m_kind = PluginKind::Module;
    library->m_getModuleProperties = properties;
    library->m_makeModule = make;
    return library;
}

std::unique_ptr<PluginLibrary> PluginLibrary::linkedLegacy(const std::string& name, LegacyMainFn main)
{
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    library->m_path = name;
    library->m_kind = PluginKind::Legacy;
    library->m_legacyMain = main;
    return library;
}

PluginLibrary::~PluginLibrary()
{
    // Function pointers taken from the library may dangle after this. A ModuleInstance calls its
    // module's dispatcher when destroyed, so it has to go before the library does.
    if (m_handle) closeLibrary(m_handle);
}

}  // namespace modhost
