// The window the emulated screen is shown in: 640 x 480 scaled by a whole number, or
// fullscreen on the desktop with black bars, the aspect kept either way.
//
// The picture goes straight into SDL's window surface, and only the part that changed since
// the last presentation is converted, scaled and handed to the window system: the slogan's
// step on the main screen costs one 8-pixel band, not the whole window. (A streaming texture
// with a renderer would upload by rectangle too, but its presentation scales and sends the
// whole window every frame.)
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/Framebuffer.h"

namespace korvan {

struct WindowOptions {
    std::string title;
    int scale = 0;  // 0: the largest that fits the display, at least 1
    bool fullscreen = false;
};

// Where the screen lies in a window's surface: a whole scale, centred.
struct ScreenPlacement {
    int scale = 1;
    int left = 0, top = 0;
    static ScreenPlacement within(int width, int height);
    // A surface pixel back to the screen pixel under it, clamped to the screen.
    SDL_Point toScreen(int x, int y) const;
    SDL_Rect onSurface(const PixelRect& area) const;
    // The parts of a width x height surface the screen leaves uncovered: the black bars.
    std::vector<SDL_Rect> bars(int width, int height) const;
};

class SdlWindow final {
public:
    // SDL's video must be initialised. On failure says why.
    static std::variant<std::unique_ptr<SdlWindow>, std::string> open(const WindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Shows what changed on the screen since the last presentation, pointer included.
    void present();
    // The next presentation draws the whole window (it was exposed, resized or moved).
    void redrawAll() { redrawAll_ = true; }
    // A position in the window (as SDL's mouse events give it) on the screen.
    SDL_Point toScreen(int x, int y) const { return placement_.toScreen(x, y); }
    // The display's frame time in whole milliseconds, rounded up.
    int frameIntervalMs() const;

private:
    SdlWindow() = default;
    void draw(SDL_Surface* surface, const PixelRect& area);
    void blitThroughSdl(SDL_Surface* surface, const PixelRect& area, SDL_Rect to);

    SDL_Window* window_ = nullptr;
    SDL_Surface* picture_ = nullptr;  // over rgb_, for surfaces SDL converts (blitThroughSdl)
    std::vector<std::uint8_t> rgb_;
    ScreenPlacement placement_;
    bool redrawAll_ = true;
};

}  // namespace korvan
