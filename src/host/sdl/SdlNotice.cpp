#include "host/sdl/SdlNotice.h"

#include <SDL.h>

namespace korvan {

bool showSdlNotice(const std::string& title, const std::string& text)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
    SDL_Quit();
    return shown;
}

}  // namespace korvan
