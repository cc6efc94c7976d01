/*
 * Loads libmosquitto once per process and shares the one function table among all callers.
 */
#include "station/MosquittoLibrary.h"

namespace korvan::station {

namespace {

constexpr const char* kSoname = "libmosquitto.so.1";

std::variant<const MosquittoLibrary*, std::string> load()
{
    static MosquittoLibrary library;
    if (const auto failure = loadSharedLibrary(kSoname, {KORVAN_MOSQUITTO_FUNCTIONS(KORVAN_LIBRARY_FUNCTION)}))
        return failure->message(kSoname, "MQTT", "libmosquitto1", "libmosquitto 2.0 or later");
    // The library requires this call before its other functions.
    library.mosquitto_lib_init();
    return &library;
}

}  // namespace

std::variant<const MosquittoLibrary*, std::string> loadMosquitto()
{
    // Initialised on the first call, even with several threads calling; a failure is kept too, so
    // later calls return it without another attempt.
    static const std::variant<const MosquittoLibrary*, std::string> loaded = load();
    return loaded;
}

}  // namespace korvan::station
