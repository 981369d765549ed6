// The library's one entry, exported under the name `main`: a C++ program may not
// define a function of that name, so it is defined as biquad_main and exported as
// `main` (an assembler label natively, a module-definition entry for the DLL).
#include <new>

#include "biquad_module.h"

#if defined(_WIN32)
#include <windows.h>
#define BIQUAD_MAIN_LINKAGE
#define BIQUAD_MAIN_NAME
#else
#define BIQUAD_MAIN_LINKAGE __attribute__((visibility("default")))
#define BIQUAD_MAIN_NAME __asm__("main")
#endif

extern "C" {

BIQUAD_MAIN_LINKAGE LegacyModuleRecord* SE_CALL biquad_main(HostCallback callback) BIQUAD_MAIN_NAME;

LegacyModuleRecord* SE_CALL biquad_main(HostCallback callback)
{
    try {
        auto* module = new (std::nothrow) biquad::Module(callback);
        return module ? module->record() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

}  // extern "C"
