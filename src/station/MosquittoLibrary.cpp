#include "station/MosquittoLibrary.h"

namespace korvan::station {

namespace {

constexpr const char* kSoname = "libmosquitto.so.1";

std::variant<const MosquittoLibrary*, std::string> load()
{
    static MosquittoLibrary library;
    if (const auto failure = loadSharedLibrary(kSoname, {KORVAN_MOSQUITTO_FUNCTIONS(KORVAN_LIBRARY_FUNCTION)})) {
        if (failure->functionMissing)
            return std::string(kSoname) + " has no " + failure->detail + ": libmosquitto 2.0 or later is needed";
        return "cannot load the MQTT library: " + failure->detail + " (install libmosquitto1)";
    }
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
