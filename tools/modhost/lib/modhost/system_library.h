// Libraries of the system that only some commands need (libsndfile, libpng, SDL2), opened
// by their soname the first time one is needed, so that every other command neither
// loads them nor what they pull in. Native builds only.
#pragma once

#include <string>

namespace modhost {

// Opens `soname` for the rest of the process; nullptr with the loader's reason.
void* openSystemLibrary(const char* soname, std::string* error);

// The function `name` of an opened library into `slot`; false when it has none.
bool findSystemFunction(void* library, const char* name, void*& slot);
template <typename Function>
bool findSystemFunction(void* library, const char* name, Function*& slot)
{
    void* found = nullptr;
    if (!findSystemFunction(library, name, found)) return false;
    slot = reinterpret_cast<Function*>(found);
    return true;
}

// A library's functions, loaded once for the rest of the process: `load(api, failure)`
// opens the library and fills `api`, or says in `failure` why it cannot. nullptr with that
// reason when it could not.
template <class Api, class Load>
const Api* loadSystemApi(Load load, std::string* error)
{
    static Api api;
    static std::string failure;
    static const bool loaded = load(api, failure);
    if (!loaded && error) *error = failure;
    return loaded ? &api : nullptr;
}

}  // namespace modhost
