// Visibility of the platform layer: one shared library natively, so that the host and
// the plug-ins reach the same handlers; linked statically into each DLL on Windows and
// into each DAW plug-in's UI (PLATFORM_STATIC), its symbols hidden there.
#pragma once

#if defined(_WIN32) || defined(PLATFORM_STATIC)
#define PLATFORM_API
#else
#define PLATFORM_API __attribute__((visibility("default")))
#endif
