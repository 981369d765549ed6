// Every call into a module runs under the host thread's floating-point mode and leaves it
// as it was, whatever the module switches inside; and a thread knows while it is inside
// one, so that what a plug-in allocates there is told from the adapter's own.
#pragma once

#include "platform/fp_mode.h"

namespace adapter {

class ModuleCallScope {
public:
    // True on a thread while it runs inside a call into a module.
    static bool inside() noexcept;

    ModuleCallScope() noexcept;
    ~ModuleCallScope();
    ModuleCallScope(const ModuleCallScope&) = delete;
    ModuleCallScope& operator=(const ModuleCallScope&) = delete;

private:
    platform::ControlWord m_saved;
};

}  // namespace adapter
