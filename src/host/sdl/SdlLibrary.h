// libSDL2, loaded when a window or a desktop notice is first wanted rather than with the
// program: korvan send, group and the other commands, and the headless console, then start
// without it and the fifty libraries it brings in, and the port's guardian is forked from a
// process that has not mapped them yet.
#pragma once

#include <SDL.h>

#include <string>
#include <variant>

#include "platform/SharedLibrary.h"

namespace korvan {

// The library's functions the window host calls, under their own names (SDL_BlitScaled is
// SDL's macro for SDL_UpperBlitScaled).
#define KORVAN_SDL_FUNCTIONS(X)                                                                              \
    X(SDL_SetHint) X(SDL_SetHintWithPriority) X(SDL_getenv) X(SDL_GetError) X(SDL_SetError)                  \
    X(SDL_Init) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_Quit) X(SDL_GetCurrentVideoDriver)           \
    X(SDL_GetTicks64) X(SDL_RegisterEvents) X(SDL_PushEvent) X(SDL_PollEvent) X(SDL_WaitEventTimeout)        \
    X(SDL_ShowCursor) X(SDL_StartTextInput) X(SDL_ShowSimpleMessageBox)                                      \
    X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowDisplayIndex) X(SDL_GetDisplayBounds)            \
    X(SDL_GetDisplayUsableBounds) X(SDL_GetCurrentDisplayMode) X(SDL_GetWindowSurface)                       \
    X(SDL_UpdateWindowSurface) X(SDL_UpdateWindowSurfaceRects)                                               \
    X(SDL_CreateRGBSurfaceWithFormatFrom) X(SDL_FreeSurface) X(SDL_LockSurface) X(SDL_UnlockSurface)         \
    X(SDL_FillRect) X(SDL_MapRGB) X(SDL_UpperBlitScaled)                                                     \
    X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice)

struct SdlLibrary {
    KORVAN_SDL_FUNCTIONS(KORVAN_LIBRARY_MEMBER)
};

// The library, loaded the first time; or why it cannot be ("cannot load the SDL library: …").
const std::variant<const SdlLibrary*, std::string>& loadSdl();

// The library where it has been loaded. What calls it runs only after loadSdl() succeeded;
// before that it loads the library, and ends the program if it cannot.
const SdlLibrary& sdl();

}  // namespace korvan
