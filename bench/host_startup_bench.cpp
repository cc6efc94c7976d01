// Where the window host's start-up time goes, piece by piece, in the order runSdl takes them:
// SDL's video, the window with its surface, the speaker's audio device, the first
// presentation, then the login dialog drawn (graphics, fonts, the dialog; on the virtual
// clock, so its waits cost nothing) and presented. Each piece once, as a start does. Uses
// the display in DISPLAY, else SDL's offscreen driver, with the window system's own surface
// as the window host asks for it (SDL_FRAMEBUFFER_ACCELERATION overrides, as for korvan).
// bench/run adds the time from exec to main (korvan --version) and the whole start as seen
// through the X server.
//
//   build/release/bench/host_startup_bench
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/headless/HeadlessHost.h"
#include "host/sdl/SdlSpeaker.h"
#include "host/sdl/SdlWindow.h"
#include "sending/protocol.h"
#include "console/startup.h"
#include "platform/machine.h"
#include "port/NullPort.h"

namespace {

using namespace korvan;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point& from)
{
    const auto now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - from).count();
    from = now;
    return ms;
}

}  // namespace

int main()
{
    if (!std::getenv("DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto t = Clock::now();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);  // as runSdl does
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "host_startup_bench: %s\n", SDL_GetError());
        return 1;
    }
    std::printf("SDL_Init(VIDEO) (%s)        %7.1f ms\n", SDL_GetCurrentVideoDriver(), msSince(t));
    {
        auto opened = SdlWindow::open({"korvan startup bench", 1, false});
        if (auto* error = std::get_if<std::string>(&opened)) {
            std::fprintf(stderr, "host_startup_bench: %s\n", error->c_str());
            return 1;
        }
        SdlWindow& window = *std::get<std::unique_ptr<SdlWindow>>(opened);
        std::printf("window and its surface       %7.1f ms\n", msSince(t));
        {
            SdlSpeaker speaker([] {});
            std::printf("speaker (no device until a tone) %4.1f ms\n", msSince(t));
            window.present();
            std::printf("first presentation (black)    %7.1f ms\n", msSince(t));

            NullPort port;
            setPort(&port);
            ProgramConfig config;
            config.passwordHash = "$argon2id$v=19$m=65536,t=2,p=1$hHcCjXE3sPB6dK1+g2DHbw$R11jfm3gHj9ORFUhIOYGDo6y2Ka1fb7i648l/gx/KP8";
            runHeadless({parseScript("wait 1").steps, std::nullopt, false}, [&config] { return runProgram(config); });
            setPort(nullptr);
            std::printf("login dialog drawn            %7.1f ms\n", msSince(t));
            window.present();
            std::printf("its presentation              %7.1f ms\n", msSince(t));
            window.redrawAll();
            window.present();
            std::printf("a whole one after that      %7.1f ms\n", msSince(t));
        }
    }
    SDL_Quit();
}
