/*
 * Saves the floating-point control word and raises a per-thread depth on entry, then undoes both,
 * so nested scopes unwind correctly.
 */
#include "formats/adapter/module_call.h"

namespace adapter {
namespace {

thread_local int t_moduleDepth = 0;

}  // namespace

ModuleCallScope::ModuleCallScope() noexcept : m_saved(platform::readControlWord()) { ++t_moduleDepth; }

ModuleCallScope::~ModuleCallScope()
{
    --t_moduleDepth;
    platform::writeControlWord(m_saved);
}

bool ModuleCallScope::inside() noexcept { return t_moduleDepth > 0; }

}  // namespace adapter
