// The exports of a plug-in, of either framework generation, made in one place: the
// entry functions with the guards that keep every exception inside the library, and
// the Windows load entry. A plug-in's exports file is a description and one line:
//
//     SE_MODULE_EXPORTS(kDescription, Module, GuiModule)   // getModuleProperties, makeModule
//     SE_LEGACY_MODULE_EXPORT(Module)                      // main
//
// The names go to the linker once, in the plug-in's plugin_library() call in CMake.
#pragma once

#include <new>

#include "framework/se_abi.h"

#if defined(_WIN32)
#include <windows.h>
// [any] Accepts every load and unload notification.
#define SE_LOAD_ENTRY \
    extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#else
#define SE_LOAD_ENTRY
#endif

namespace se {

// What getModuleProperties writes for module index 0.
struct ModuleDescription {
    const char* name;
    const char* identifier;
    const char* about;
    int32_t flags;
};

// [any] getModuleProperties.
inline int32_t describeModule(const ModuleDescription& description, int32_t index, ModuleProperties* properties) noexcept
{
    if (!properties) return 0;
    properties->interface_version = ModuleInterfaceVersion;  // for any index
    if (index != 0) return 0;
    properties->name = description.name;
    properties->identifier = description.identifier;
    properties->about = description.about;
    properties->flags = description.flags;
    return 1;
}

// [any] One audio module from (callback, host handle); null without memory. A host that
// has no editor (a DAW's processing binary) makes the module through this alone.
template <class AudioModule>
void* makeAudioModuleOf(HostCallback callback, void* host_handle) noexcept
{
    try {
        auto* module = new (std::nothrow) AudioModule(callback, host_handle);
        return module ? module->record() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// [any] One editor from (host handle, callback); null without memory.
template <class Editor>
void* makeEditorOf(HostCallback callback, void* host_handle) noexcept
{
    try {
        auto* editor = new (std::nothrow) Editor(host_handle, callback);
        return editor ? editor->record() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// [any] makeModule: the audio module is built from (callback, host handle), the editor from
// (host handle, callback); an unknown type, another index or no memory answers null.
template <class AudioModule, class Editor>
void* makeModuleOf(int32_t index, int32_t type, HostCallback callback, void* host_handle) noexcept
{
    if (index != 0) return nullptr;
    switch (type) {
    case MakeAudioModule: return makeAudioModuleOf<AudioModule>(callback, host_handle);
    case MakeEditor: return makeEditorOf<Editor>(callback, host_handle);
    default: return nullptr;
    }
}

// [any] main of the older generation: one module from the callback, null without memory.
template <class LegacyModule>
LegacyModuleRecord* makeLegacyModule(HostCallback callback) noexcept
{
    try {
        auto* module = new (std::nothrow) LegacyModule(callback);
        return module ? module->record() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace se

#define SE_MODULE_EXPORTS(description, AudioModule, Editor)                                                      \
    extern "C" SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties)      \
    {                                                                                                          \
        return se::describeModule(description, index, properties);                                             \
    }                                                                                                          \
    extern "C" SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback callback,          \
                                                  void* host_handle)                                           \
    {                                                                                                          \
        return se::makeModuleOf<AudioModule, Editor>(index, type, callback, host_handle);                      \
    }                                                                                                          \
    SE_LOAD_ENTRY

// A C++ program may not define a function named main, so the entry is se_legacy_main,
// exported as "main": through an assembler label natively, and through the entry
// "main=se_legacy_main" that plugin_library() writes into the DLL's definition file.
#if defined(_WIN32)
#define SE_LEGACY_MAIN_LINKAGE
#define SE_LEGACY_MAIN_NAME
#else
#define SE_LEGACY_MAIN_LINKAGE SE_EXPORT
#define SE_LEGACY_MAIN_NAME __asm__("main")
#endif

#define SE_LEGACY_MODULE_EXPORT(LegacyModule)                                                     \
    extern "C" SE_LEGACY_MAIN_LINKAGE LegacyModuleRecord* SE_CALL se_legacy_main(HostCallback callback) \
        SE_LEGACY_MAIN_NAME;                                                                      \
    extern "C" LegacyModuleRecord* SE_CALL se_legacy_main(HostCallback callback)                 \
    {                                                                                             \
        return se::makeLegacyModule<LegacyModule>(callback);                                      \
    }                                                                                             \
    SE_LOAD_ENTRY
