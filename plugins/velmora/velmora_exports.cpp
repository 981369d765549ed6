// The library's entry points: module properties and object creation.
#include "editor/gui_module.h"
#include "envelope_module.h"
#include "plugin_exports.h"

namespace {

const char kAbout[] =
    "Velmora module v1.0.4 \n"
    "Eight-stage envelope generator with graphical node editor.\n"
    "Written by the Velmora developers, 2026.\n"
    "Free to use in any patch.\n"
    "Designed for the modular synthesiser host.";

constexpr se::ModuleDescription kDescription{"Velmora", "Velmora/Tarrow 1.0+", kAbout, 0x80 | 0x100};

}  // namespace

SE_MODULE_EXPORTS(kDescription, velmora::Module, velmora::GuiModule)
