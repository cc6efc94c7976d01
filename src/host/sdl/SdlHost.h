// The window host: the program on its own thread, SDL on the calling (main) thread.
//
// The main thread pumps SDL events all the time and turns them into key codes and pointer
// state; it shows the screen whenever it has changed, at the display's refresh rate at most
// (a frame that answers input at once, as soon as the program has drawn it whole), and
// sleeps in SDL_WaitEventTimeout when nothing happens. So busy waits of the program never
// freeze the window, and showing it never slows the program. Closing the window asks the
// program to end with status 0 at its next input poll; when the program ends, for whatever
// reason, the window closes.
//
//   int status = runSdl({"korvan - port sim", 0, false}, [] { return runProgram(config); });
#pragma once

#include <functional>

#include "host/sdl/SdlWindow.h"

namespace korvan {

inline constexpr int kNoDisplayStatus = 2;

// Returns the program's exit status, or kNoDisplayStatus (with a line on stderr) when no
// window can be opened.
int runSdl(const WindowOptions& options, const std::function<int()>& program);

}  // namespace korvan
