/*
 * Prints what a plug-in library says about itself, then the table of its pins. The command's
 * callback loads the library, prints the module properties (or one line for the legacy kind), then
 * makes an audio host from the same library for the description and the pins. A failure on the way
 * is thrown as CommandError, and what was printed before it stays printed.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "modhost/audio_instance.h"
#include "modhost/module_instance.h"

namespace modhost::cli {
namespace {

// Quotes tell a real text from none: a default of - prints as "-" with its quotes, an empty text
// as a bare dash.
std::string shown(const std::string& text) { return text.empty() ? "-" : "\"" + text + "\""; }

void printPins(const AudioHost& host)
{
    std::printf("%-4s %-5s %-22s %-6s %-5s %-8s %-18s %s\n", "pin", "slot", "name", "type", "dir", "flags",
                "default", "list");
    for (const PinInfo& pin : host.pins()) {
        // A negative slot shows as a dash; chooseOutputPin passes over such pins when it looks for
        // a default output.
        const std::string slot = pin.slot >= 0 ? std::to_string(pin.slot) : "-";
        std::printf("%-4d %-5s %-22s %-6s %-5s 0x%-6x %-18s %s\n", pin.declared, slot.c_str(),
                    ("\"" + pin.name + "\"").c_str(), dataTypeName(pin.data_type), directionName(pin.direction),
                    static_cast<unsigned>(pin.flags), pin.has_default ? shown(pin.default_value).c_str() : "-",
                    shown(pin.list).c_str());
    }
}

void runInfo(const std::string& path)
{
    std::string error;
    auto library = PluginLibrary::load(path, &error);
    if (!library) throw CommandError(error);
    if (library->kind() == PluginKind::Module) {
        // Zeroed first, so a text the library leaves unset is null and prints as empty below;
        // printf must not be given a null for %s.
        ModuleProperties properties{};
        if (!readModuleProperties(*library, properties)) throw CommandError(path + ": getModuleProperties(0) answered 0");
        std::printf("interface: module (getModuleProperties, makeModule), version %d\n", properties.interface_version);
        std::printf("name:       %s\n", properties.name ? properties.name : "");
        std::printf("identifier: %s\n", properties.identifier ? properties.identifier : "");
        std::printf("flags:      %d (0x%x)\n", properties.flags, static_cast<unsigned>(properties.flags));
        std::printf("about:\n%s\n", properties.about ? properties.about : "");
    } else {
        std::printf("interface: legacy (main)\n");
    }
    // Made only after the properties are out, so a library whose host cannot be created still
    // shows them.
    auto host = createAudioHost(*library, &error);
    if (!host) throw CommandError(error);
    for (const auto& [label, text] : host->describe()) std::printf("%-11s %s\n", (label + ":").c_str(), text.c_str());
    printPins(*host);
}

}  // namespace

void addInfoCommand(CLI::App& app)
{
    auto* command = app.add_subcommand("info", "print a plug-in's module properties and pin table");
    // Parsing fills the path after this function has returned; the callback's copy of the pointer
    // keeps it alive until then.
    auto path = std::make_shared<std::string>();
    command->add_option("LIB", *path, "plug-in library")->required();
    command->callback([path] { runInfo(*path); });
}

}  // namespace modhost::cli
