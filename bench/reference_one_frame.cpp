// The start-up floor korvan is measured against (bench/run): a bare SDL2 program that makes a
// window and presents one frame, filled with the colour window_watch waits for, through the
// same renderer as korvan's window host. It then waits to be closed or sent SIGTERM.
//
//   build/release/bench/reference_one_frame SCALE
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
    SDL_Window* window = SDL_CreateWindow("reference one frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640 * scale, 480 * scale, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!renderer)
        return 1;
    SDL_SetRenderDrawColor(renderer, 0x65, 0x65, 0xa2, 255);  // the login dialog's frame colour
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    while (!stop) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100) && event.type == SDL_QUIT)
            stop = 1;
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
