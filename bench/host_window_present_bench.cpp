// Presenting frames in a real window on the display in DISPLAY, at scale 1 and 2: the whole
// screen, and one step of the main screen's slogan (an 8 x 256 band) as the window host
// shows it (SdlWindow: the changed part into the window surface), beside the other way SDL
// offers (a streaming texture updated by the same rectangle, then the software renderer's
// copy and present of the whole window). The host_present_bench measures the same on SDL's
// offscreen driver, which needs no display.
//
//   DISPLAY=:99 build/release/bench/host_window_present_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "host/sdl/SdlWindow.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace {

using namespace korvan;

constexpr PixelRect kBand{192, 205, 192 + 255, 212};

void drawSomething()
{
    resetMachine();
    initgraph(VGA, VGAHI, "");
    for (int i = 0; i < 16; ++i) {
        setfillstyle(SOLID_FILL, i);
        bar(i * 40, 0, i * 40 + 39, 479);
    }
}

// One step of the slogan: the band drawn in the other of two colours.
void stepBand()
{
    static int colour = 1;
    colour ^= 3;
    setfillstyle(SOLID_FILL, colour);
    bar(kBand.left, kBand.top, kBand.right, kBand.bottom);
}

bool sdlUp(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return false;
    }
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return false;
    }
    return true;
}

template <bool wholeScreen>
void BM_Surface(benchmark::State& state)
{
    drawSomething();
    if (!sdlUp(state))
        return;
    {
        const int scale = static_cast<int>(state.range(0));
        auto opened = SdlWindow::open({"korvan present bench", scale, false});
        if (auto* error = std::get_if<std::string>(&opened)) {
            state.SkipWithError(error->c_str());
        } else {
            SdlWindow& window = *std::get<std::unique_ptr<SdlWindow>>(opened);
            window.present();
            for (auto _ : state) {
                stepBand();
                if (wholeScreen)
                    window.redrawAll();
                window.present();
            }
        }
    }
    SDL_Quit();
}
BENCHMARK(BM_Surface<true>)->Name("BM_SurfaceWholeScreen")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Surface<false>)->Name("BM_SurfaceBand")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_TextureBand(benchmark::State& state)
{
    drawSomething();
    if (!sdlUp(state))
        return;
    const int scale = static_cast<int>(state.range(0));
    SDL_Window* window = SDL_CreateWindow("korvan present bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kScreenWidth * scale, kScreenHeight * scale, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                                        kScreenWidth, kScreenHeight)
                                    : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
        const SDL_Rect band{kBand.left, kBand.top, kBand.right - kBand.left + 1, kBand.bottom - kBand.top + 1};
        for (auto _ : state) {
            stepBand();
            takePicture(rgb, true, kBand);
            SDL_UpdateTexture(texture, &band, &rgb[static_cast<std::size_t>((band.y * kScreenWidth + band.x) * 3)],
                              kScreenWidth * 3);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
    }
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_TextureBand)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
