// A stand-in program for the end-to-end test of the window host: it draws a known picture
// (the top-left quarter yellow, the bottom-right quarter blue, the pointer shown) and then
// reports on stdout every left-button press ("click X Y", in screen pixels) and every key
// code it reads ("key N"). The key q ends it with status 0.
//
//   e2e_probe SCALE [fullscreen]
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/sdl/SdlHost.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace {

korvan::REGS mouse(int function)
{
    korvan::REGS regs{};
    regs.x.ax = static_cast<std::uint16_t>(function);
    korvan::int86(0x33, &regs, &regs);
    return regs;
}

int probe()
{
    using namespace korvan;
    initgraph(VGA, VGAHI, "");
    setfillstyle(SOLID_FILL, 14);
    bar(0, 0, 319, 239);
    setfillstyle(SOLID_FILL, 1);
    bar(320, 240, 639, 479);
    mouse(0);
    mouse(1);
    std::printf("ready\n");
    int buttons = 0;
    for (;;) {
        const REGS state = mouse(3);
        if ((state.x.bx & 1) && !(buttons & 1))
            std::printf("click %d %d\n", state.x.cx, state.x.dx);
        buttons = state.x.bx;
        while (kbhit()) {
            const int code = getch();
            std::printf("key %d\n", code);
            if (code == 'q')
                programExit(0);
        }
        delay(1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int scale = argc > 1 ? std::atoi(argv[1]) : 2;
    const bool fullscreen = argc > 2 && std::string_view(argv[2]) == "fullscreen";
    return korvan::runSdl({"korvan e2e probe", scale, fullscreen}, probe);
}
