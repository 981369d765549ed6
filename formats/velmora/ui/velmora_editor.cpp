/*
 * Gathers what an editor host needs to run Velmora's editor; only the maker's address is stored,
 * so no editor is made here.
 */
#include "formats/velmora/ui/velmora_editor.h"

#include "framework/plugin_exports.h"
#include "velmora/editor/gui_module.h"

namespace daw_ui {

// The span's fixed extent makes an array of any length but kPinCount fail to compile.
EditorPlugin velmoraEditor(std::span<const adapter::DawPin, velmora::kPinCount> pins)
{
    EditorPlugin plugin;
    plugin.rows = velmora::kPinRows;
    plugin.pins = pins;
    plugin.make = &se::makeEditorOf<velmora::GuiModule>;
    plugin.load_pin = velmora::kPinLoad;
    plugin.save_pin = velmora::kPinSave;
    plugin.file_name_pin = velmora::kPinFileName;
    return plugin;
}

}  // namespace daw_ui
