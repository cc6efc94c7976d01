#include "station/MosquittoLibrary.h"

#include <dlfcn.h>

namespace korvan::station {

namespace {

constexpr const char* kSoname = "libmosquitto.so.1";

std::variant<const MosquittoLibrary*, std::string> load()
{
    void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::string("cannot load the MQTT library: ") + dlerror() + " (install libmosquitto1)";
    static MosquittoLibrary library;
    std::string missing;
#define KORVAN_MOSQUITTO_RESOLVE(name)                                              \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name)); \
    if (!library.name && missing.empty()) missing = #name;
    KORVAN_MOSQUITTO_FUNCTIONS(KORVAN_MOSQUITTO_RESOLVE)
#undef KORVAN_MOSQUITTO_RESOLVE
    if (!missing.empty())
        return std::string(kSoname) + " has no " + missing + ": libmosquitto 2.0 or later is needed";
    library.mosquitto_lib_init();
    return &library;
}

}  // namespace

std::variant<const MosquittoLibrary*, std::string> loadMosquitto()
{
    static const std::variant<const MosquittoLibrary*, std::string> loaded = load();
    return loaded;
}

}  // namespace korvan::station
