/*
 * Loads libSDL2 at the first request and keeps the outcome for the process: loadSdl() hands out
 * the functions or the error text, while sdl() prints that error and aborts.
 */
#include "host/sdl/SdlLibrary.h"

#include <cstdio>
#include <cstdlib>

namespace korvan {

namespace {

constexpr const char* kSoname = "libSDL2-2.0.so.0";

std::variant<const SdlLibrary*, std::string> load()
{
    // Static because the returned pointer must stay valid after this call.
    static SdlLibrary library;
    if (const auto failure = loadSharedLibrary(kSoname, {KORVAN_SDL_FUNCTIONS(KORVAN_LIBRARY_FUNCTION)}))
        return failure->message(kSoname, "SDL", "libsdl2-2.0-0", "SDL 2.0.18 or later");
    return &library;
}

}  // namespace

const std::variant<const SdlLibrary*, std::string>& loadSdl()
{
    static const std::variant<const SdlLibrary*, std::string> loaded = load();
    return loaded;
}

const SdlLibrary& sdl()
{
    const auto& loaded = loadSdl();
    if (const auto* error = std::get_if<std::string>(&loaded)) {
        std::fprintf(stderr, "korvan: %s\n", error->c_str());
        std::abort();
    }
    return *std::get<const SdlLibrary*>(loaded);
}

}  // namespace korvan
