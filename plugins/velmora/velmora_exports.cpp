// The library's entry points: module properties and object creation.
#include "framework/plugin_exports.h"
#include "velmora/description.h"
#include "velmora/editor/gui_module.h"
#include "velmora/envelope_module.h"

SE_MODULE_EXPORTS(velmora::kDescription, velmora::Module, velmora::GuiModule)
