#include "modhost/plugin_knowledge.h"

#include <cstring>

#include "modhost/module_instance.h"

namespace modhost {
namespace {

// Filled while the program starts, before any lookup: a function's own static, so that
// it exists before the first entry is added, whatever the order the objects start in.
std::vector<const PluginKnowledge*>& entries()
{
    static std::vector<const PluginKnowledge*> known;
    return known;
}

}  // namespace

void addPluginKnowledge(const PluginKnowledge& knowledge) { entries().push_back(&knowledge); }

const PluginKnowledge* knowledgeOf(const PluginLibrary& library)
{
    if (entries().empty() || library.kind() != PluginKind::Module) return nullptr;
    ModuleProperties properties{};
    if (!readModuleProperties(library, properties) || !properties.identifier) return nullptr;
    // Compared within the known identifier's length: a library's text is read no further
    // than that, whether or not it ends.
    for (const PluginKnowledge* knowledge : entries()) {
        const std::string_view known = knowledge->identifier;
        if (std::strncmp(properties.identifier, known.data(), known.size()) == 0 && properties.identifier[known.size()] == '\0')
            return knowledge;
    }
    return nullptr;
}

}  // namespace modhost
