// The library's one entry, exported under the name `main`.
#include "biquad/biquad_module.h"
#include "framework/plugin_exports.h"

SE_LEGACY_MODULE_EXPORT(biquad::Module)
