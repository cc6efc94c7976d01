#include "host/sdl/SdlWindow.h"

#include <algorithm>

#include "platform/Framebuffer.h"
#include "platform/machine.h"

namespace korvan {

namespace {

constexpr int kDefaultRefreshHz = 60;

// The largest whole scale at which 640 x 480 fits the usable part of the first display.
int fittingScale()
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    return std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
}

}  // namespace

std::variant<std::unique_ptr<SdlWindow>, std::string> SdlWindow::open(const WindowOptions& options)
{
    std::unique_ptr<SdlWindow> w(new SdlWindow);
    const int scale = options.scale > 0 ? options.scale : fittingScale();
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale, kScreenHeight * scale};
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Made as large as the display, so it covers it even where no window manager obliges.
        SDL_GetDisplayBounds(0, &place);
    }
    w->window_ = SDL_CreateWindow(options.title.c_str(), place.x, place.y, place.w, place.h, flags);
    if (!w->window_)
        return std::string("cannot open a window: ") + SDL_GetError();
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!w->renderer_)
        w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
    if (!w->renderer_)
        return std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_RenderSetLogicalSize(w->renderer_, kScreenWidth, kScreenHeight);
    SDL_RenderSetIntegerScale(w->renderer_, SDL_TRUE);
    w->texture_ = SDL_CreateTexture(w->renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                    kScreenWidth, kScreenHeight);
    if (!w->texture_)
        return std::string("cannot make the screen's texture: ") + SDL_GetError();
    w->rgb_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
    return w;
}

SdlWindow::~SdlWindow()
{
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
}

void SdlWindow::upload()
{
    takePicture(rgb_, true);
    SDL_UpdateTexture(texture_, nullptr, rgb_.data(), kScreenWidth * 3);
}

void SdlWindow::present()
{
    upload();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

int SdlWindow::frameIntervalMs() const
{
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    const int hz = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : kDefaultRefreshHz;
    return (1000 + hz - 1) / hz;  // rounded up: never faster than the display
}

}  // namespace korvan
