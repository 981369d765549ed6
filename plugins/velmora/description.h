// What the plug-in tells a host about itself (getModuleProperties), shared by its own
// exports and by any other binary that makes the module.
#pragma once

#include "framework/plugin_exports.h"

namespace velmora {

inline constexpr char kAbout[] =
    "Velmora module v1.0.4 \n"
    "Eight-stage envelope generator with graphical node editor.\n"
    "Written by the Velmora developers, 2026.\n"
    "Free to use in any patch.\n"
    "Designed for the modular synthesiser host.";

inline constexpr se::ModuleDescription kDescription{"Velmora", "Velmora/Tarrow 1.0+", kAbout, 0x80 | 0x100};

}  // namespace velmora
