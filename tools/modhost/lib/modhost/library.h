// A plug-in library loaded by path, with the exports that say which interface it has.
#pragma once

#include <memory>
#include <string>

#include "framework/se_abi.h"

namespace modhost {

enum class PluginKind { Module, Legacy };

class PluginLibrary {
public:
    // Loads the library and finds its interface; null with a message when the file
    // cannot be loaded or exports neither interface.
    static std::unique_ptr<PluginLibrary> load(const std::string& path, std::string* error);
    // A plug-in linked into the program itself (the fuzz targets), its entry functions
    // given as a library's exports would give them.
    static std::unique_ptr<PluginLibrary> linked(const std::string& name, GetModulePropertiesFn properties,
                                                 MakeModuleFn make);
    static std::unique_ptr<PluginLibrary> linkedLegacy(const std::string& name, LegacyMainFn main);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    PluginKind kind() const { return m_kind; }
    const std::string& path() const { return m_path; }
    GetModulePropertiesFn getModuleProperties() const { return m_getModuleProperties; }
    MakeModuleFn makeModule() const { return m_makeModule; }
    LegacyMainFn legacyMain() const { return m_legacyMain; }
    // The system's handle of the loaded library (the HMODULE on Windows).
    void* nativeHandle() const { return m_handle; }

private:
    PluginLibrary() = default;
    void* m_handle = nullptr;
    std::string m_path;
    PluginKind m_kind = PluginKind::Module;
    GetModulePropertiesFn m_getModuleProperties = nullptr;
    MakeModuleFn m_makeModule = nullptr;
    LegacyMainFn m_legacyMain = nullptr;
};

}  // namespace modhost
