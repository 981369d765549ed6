// The library's entry points: module properties and object creation.
#include <new>

#include "editor/gui_module.h"
#include "engine/envelope_module.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

constexpr int32_t kModuleFlags = 0x80 | 0x100;

const char kName[] = "Velmora";
const char kIdentifier[] = "Velmora/Tarrow 1.0+";
const char kAbout[] =
    "Velmora module v1.0.4 \n"
    "Eight-stage envelope generator with graphical node editor.\n"
    "Written by the Velmora developers, 2026.\n"
    "Free to use in any patch.\n"
    "Designed for the modular synthesiser host.";

}  // namespace

extern "C" {

SE_EXPORT int32_t SE_CALL getModuleProperties(int32_t index, ModuleProperties* properties)
{
    if (!properties) return 0;
    // Set before the index is checked, so a caller asking for another index still gets the
    // interface version along with the answer 0.
    properties->interface_version = ModuleInterfaceVersion;
    if (index != 0) return 0;
    // These point at static arrays: they stay valid while the library is loaded, and the caller
    // must not free them.
    properties->name = kName;
    properties->identifier = kIdentifier;
    properties->about = kAbout;
    properties->flags = kModuleFlags;
    return 1;
}

// The caller gets the new object's record, not the object's own address, and null for an unknown
// index or type or a failed construction.
SE_EXPORT void* SE_CALL makeModule(int32_t index, int32_t type, HostCallback callback,
                                   void* host_handle)
{
    if (index != 0) return nullptr;
    // The nothrow form covers only the object's own allocation; a constructor may still throw, and
    // no exception may cross the C boundary.
    try {
        switch (type) {
        case 1: {
            auto* module = new (std::nothrow) velmora::Module(callback, host_handle);
            return module ? module->record() : nullptr;
        }
        case 2: {
            // The handle comes before the callback here, the reverse of Module.
            auto* editor = new (std::nothrow) velmora::GuiModule(host_handle, callback);
            return editor ? editor->record() : nullptr;
        }
        default: return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

}  // extern "C"
