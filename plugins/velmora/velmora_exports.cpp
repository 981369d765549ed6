// The library's entry points: module properties and object creation.
#include "description.h"
#include "editor/gui_module.h"
#include "envelope_module.h"
#include "plugin_exports.h"

SE_MODULE_EXPORTS(velmora::kDescription, velmora::Module, velmora::GuiModule)
