/*
 * Opens shared libraries at run time and looks up their functions by name, so a missing one shows
 * as a null handle or false.
 */
#include "modhost/system_library.h"

#include <dlfcn.h>

namespace modhost {

void* openSystemLibrary(const char* soname, std::string* error)
{
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        // Read once into a variable, because dlerror clears its message when called.
        const char* why = dlerror();
        *error = why ? why : std::string(soname) + " cannot be opened";
    }
    return library;
}

bool findSystemFunction(void* library, const char* name, void*& slot)
{
    slot = dlsym(library, name);
    return slot != nullptr;
}

}  // namespace modhost
