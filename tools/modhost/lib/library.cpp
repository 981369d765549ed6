/*
 * Turns a plug-in into a PluginLibrary, either from a file on disk or from entry points already
 * linked into the program. The three helpers at the top hide the system loader, so the rest is the
 * same on Windows and elsewhere. Loading checks the path, opens the file as a test, hands its
 * absolute form to the loader, then looks up the exports and picks the interface from those it
 * finds. Failures give null, with a message if the caller passed a place for one.
 */
#include "modhost/library.h"

#include <filesystem>

#include "modhost/files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace modhost {
namespace {

#if defined(_WIN32)
void* openLibrary(const std::filesystem::path& absolute, const std::string& path, std::string* error)
{
    // With an absolute path and this search, the named file is the one loaded: never
    // one beside the program, in the working folder or among the system's libraries.
    HMODULE handle = LoadLibraryExW(absolute.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle && error) *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(handle);
}
void* findSymbol(void* handle, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
// RTLD_NOW makes an unresolved function fail here, where it can be reported, and not at its first
// call. RTLD_LOCAL keeps the exports out of the symbol lookup of libraries loaded later, since
// plug-ins share names such as "main".
void* openLibrary(const std::filesystem::path& absolute, const std::string& path, std::string* error)
{
    // A path with a slash: the loader searches nothing.
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        // dlerror may return null, which must not reach std::string.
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
    if (!checkPathText(path, "library", error)) return nullptr;
    // Loading a FIFO or a device would wait on it, or run what it gives: only a regular
    // file is loaded, the one named.
    std::string why;
    std::FILE* file = openInputFile(path, "library", &why);
    if (!file) {
        if (error) *error = "cannot load " + path + " (" + why + ")";
        return nullptr;
    }
    std::fclose(file);
    std::error_code ec;
    // Given a bare "b.so", dlopen would search its own folders; in /work this makes it
    // "/work/b.so". On Windows normalising also turns "/" into "\", which LoadLibraryExW needs.
    const std::filesystem::path absolute = std::filesystem::absolute(pathOfUtf8(path), ec).lexically_normal();
    if (ec) {
        if (error) *error = "cannot load " + path + " (no absolute path for it)";
        return nullptr;
    }
    void* handle = openLibrary(absolute, path, error);
    if (!handle) return nullptr;
    // From here the object owns the handle, so the refusal below unloads the library through the
    // destructor.
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
    library->m_handle = handle;
    library->m_path = path;
    library->m_getModuleProperties =
        reinterpret_cast<GetModulePropertiesFn>(findSymbol(handle, "getModuleProperties"));
    library->m_makeModule = reinterpret_cast<MakeModuleFn>(findSymbol(handle, "makeModule"));
    library->m_legacyMain = reinterpret_cast<LegacyMainFn>(findSymbol(handle, "main"));
    // Module needs both exports and wins over "main": a library with getModuleProperties and main
    // but no makeModule is Legacy.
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

// No file is involved: the name stands in as the path, and no handle is set.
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
    // Libraries from linked and linkedLegacy have nothing to unload. For a loaded one, the
    // function pointers taken from it dangle after this.
    if (m_handle) closeLibrary(m_handle);
}

}  // namespace modhost
