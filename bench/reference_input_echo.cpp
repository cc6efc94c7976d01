// The floor of input latency korvan's window is measured against (bench/run, input_latency):
// an SDL2 window that repaints on every input event, waiting in SDL_WaitEvent between them.
// A key '1' fills the 8 x 8 cell at screen (100, 100) black, BackSpace white again; a press
// of the left button fills the 80 x 20 box at (200, 200) grey until it is released. The
// whole window is repainted into its surface and presented for each event, as a minimal
// program would. Same window size and hints as korvan's window host; ends on SIGTERM.
//
//   build/release/bench/reference_input_echo SCALE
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
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("reference input echo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640 * scale, 480 * scale, 0);
    if (!window)
        return 1;
    SDL_StartTextInput();
    bool digit = false;
    bool pressed = false;
    const auto paint = [&] {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface)
            return;
        const auto fill = [&](int x, int y, int w, int h, Uint8 r, Uint8 g, Uint8 b) {
            const SDL_Rect rect{x * scale, y * scale, w * scale, h * scale};
            SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, r, g, b));
        };
        fill(0, 0, 640, 480, 255, 255, 255);
        if (digit)
            fill(100, 100, 8, 8, 0, 0, 0);
        if (pressed)
            fill(200, 200, 80, 20, 128, 128, 128);
        SDL_UpdateWindowSurface(window);
    };
    paint();
    while (!stop) {
        SDL_Event event;
        if (!SDL_WaitEventTimeout(&event, 100))
            continue;
        switch (event.type) {
        case SDL_QUIT: stop = 1; break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_1)
                digit = true;
            else if (event.key.keysym.sym == SDLK_BACKSPACE)
                digit = false;
            break;
        case SDL_MOUSEBUTTONDOWN: pressed = true; break;
        case SDL_MOUSEBUTTONUP: pressed = false; break;
        default: break;
        }
        if (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT || event.type == SDL_MOUSEBUTTONDOWN ||
            event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEMOTION || event.type == SDL_WINDOWEVENT)
            paint();
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}
