// The idle floor an SDL2 console is measured against (bench/run): a window showing one frame,
// then the loop such programs run, polling SDL's events and sleeping 1 ms, until it is closed
// or sent SIGTERM. Same window size and renderer hints as korvan's window host.
//
//   build/release/bench/reference_idle_loop SCALE
#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t stop = 0;

void onSignal(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv)
{
    const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("reference idle loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640 * scale, 480 * scale, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (!renderer)
        return 1;
    SDL_SetRenderDrawColor(renderer, 8, 8, 90, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    while (!stop) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT)
                stop = 1;
        SDL_Delay(1);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
