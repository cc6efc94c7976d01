// One frame presented in a real window on the display in DISPLAY, as the window host does
// it (picture, texture upload, copy, present), with the renderer the window host asks for
// (SDL's software renderer drawing into a shared-memory X image) unless SDL_RENDER_DRIVER
// and SDL_FRAMEBUFFER_ACCELERATION say otherwise. bench/run runs it in its Xvfb twice: so,
// and with SDL_RENDER_DRIVER=opengl (on a machine without a GPU, llvmpipe).
// host_present_bench measures the same on SDL's offscreen driver, which needs no display.
//
//   DISPLAY=:99 build/release/bench/host_window_present_bench
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "host/sdl/SdlWindow.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace {

using namespace korvan;

void BM_PresentOnDisplay(benchmark::State& state)
{
    resetMachine();
    initgraph(VGA, VGAHI, "");
    for (int i = 0; i < 16; ++i) {
        setfillstyle(SOLID_FILL, i);
        bar(i * 40, 0, i * 40 + 39, 479);
    }
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);  // as runSdl does
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        auto opened = SdlWindow::open({"korvan present bench", 1, false});
        if (auto* error = std::get_if<std::string>(&opened)) {
            state.SkipWithError(error->c_str());
        } else {
            SdlWindow& window = *std::get<std::unique_ptr<SdlWindow>>(opened);
            window.present();  // the first frame sets the renderer up
            for (auto _ : state)
                window.present();
            state.SetLabel(SDL_GetHint(SDL_HINT_RENDER_DRIVER));
        }
    }
    SDL_Quit();
}
BENCHMARK(BM_PresentOnDisplay)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
