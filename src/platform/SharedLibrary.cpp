#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace korvan {

std::optional<LibraryFailure> loadSharedLibrary(const char* soname, std::initializer_list<LibraryFunction> functions)
{
    // Bound lazily, as the libraries the program is linked with are: binding every function
    // of a library and all it brings in at once (RTLD_NOW) made loading SDL's fifty take
    // milliseconds longer. The functions asked for are looked up here all the same.
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return LibraryFailure{false, dlerror()};
    for (const LibraryFunction& function : functions) {
        *function.address = dlsym(handle, function.name);
        if (!*function.address)
            return LibraryFailure{true, function.name};
    }
    return std::nullopt;
}

std::string LibraryFailure::message(const char* soname, const char* what, const char* package, const char* needed) const
{
    if (functionMissing)
        return std::string(soname) + " has no " + detail + ": " + needed + " is needed";
    return std::string("cannot load the ") + what + " library: " + detail + " (install " + package + ")";
}

}  // namespace korvan
