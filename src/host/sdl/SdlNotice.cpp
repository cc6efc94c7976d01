/*
 * Shows one error box through SDL, and returns false if the library cannot be loaded or the box
 * fails.
 */
#include "host/sdl/SdlNotice.h"

#include "host/sdl/SdlLibrary.h"

namespace korvan {

bool showSdlNotice(const std::string& title, const std::string& text)
{
    const auto& loaded = loadSdl();
    if (!std::holds_alternative<const SdlLibrary*>(loaded))
        return false;
    const SdlLibrary& sdl = *std::get<const SdlLibrary*>(loaded);
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool shown = sdl.SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
    // Shuts down every SDL subsystem, so no window may be open here.
    sdl.SDL_Quit();
    return shown;
}

}  // namespace korvan
