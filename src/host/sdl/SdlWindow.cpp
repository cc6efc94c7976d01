#include "host/sdl/SdlWindow.h"

#include <algorithm>
#include <cstring>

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

ScreenPlacement ScreenPlacement::within(int width, int height)
{
    ScreenPlacement p;
    p.scale = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
    p.left = std::max(0, (width - kScreenWidth * p.scale) / 2);
    p.top = std::max(0, (height - kScreenHeight * p.scale) / 2);
    return p;
}

SDL_Point ScreenPlacement::toScreen(int x, int y) const
{
    const auto onScreen = [this](int v, int origin, int size) {
        return std::clamp(v < origin ? 0 : (v - origin) / scale, 0, size - 1);
    };
    return {onScreen(x, left, kScreenWidth), onScreen(y, top, kScreenHeight)};
}

SDL_Rect ScreenPlacement::onSurface(const PixelRect& area) const
{
    return {left + area.left * scale, top + area.top * scale, (area.right - area.left + 1) * scale,
            (area.bottom - area.top + 1) * scale};
}

std::vector<SDL_Rect> ScreenPlacement::bars(int width, int height) const
{
    const SDL_Rect screen = onSurface(kWholeScreen);
    const int right = screen.x + screen.w;
    const int bottom = screen.y + screen.h;
    const int sideTop = std::max(0, screen.y);
    const int sideHeight = std::min(height, bottom) - sideTop;
    std::vector<SDL_Rect> out;
    const auto add = [&out](int x, int y, int w, int h) {
        if (w > 0 && h > 0) out.push_back({x, y, w, h});
    };
    add(0, 0, width, screen.y);
    add(0, bottom, width, height - bottom);
    add(0, sideTop, screen.x, sideHeight);
    add(right, sideTop, width - right, sideHeight);
    return out;
}

std::variant<std::unique_ptr<SdlWindow>, std::string> SdlWindow::open(const WindowOptions& options)
{
    std::unique_ptr<SdlWindow> w(new SdlWindow);
    const int scale = options.scale > 0 ? options.scale : fittingScale();
    Uint32 flags = 0;
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale, kScreenHeight * scale};
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        // Made as large as the display, so it covers it even where no window manager obliges.
        SDL_GetDisplayBounds(0, &place);
    }
    w->window_ = SDL_CreateWindow(options.title.c_str(), place.x, place.y, place.w, place.h, flags);
    if (!w->window_)
        return std::string("cannot open a window: ") + SDL_GetError();
    w->rgb_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
    w->picture_ = SDL_CreateRGBSurfaceWithFormatFrom(w->rgb_.data(), kScreenWidth, kScreenHeight, 24,
                                                     kScreenWidth * 3, SDL_PIXELFORMAT_RGB24);
    if (!w->picture_ || !SDL_GetWindowSurface(w->window_))
        return std::string("cannot draw in the window: ") + SDL_GetError();
    return w;
}

SdlWindow::~SdlWindow()
{
    if (picture_)
        SDL_FreeSurface(picture_);
    if (window_)
        SDL_DestroyWindow(window_);
}

void SdlWindow::present()
{
    PixelRect area = takeChangedArea();
    // Asked for again every time: a resized window gets a new surface.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface)
        return;
    placement_ = ScreenPlacement::within(surface->w, surface->h);
    if (redrawAll_) {
        redrawAll_ = false;
        area = kWholeScreen;
        // Only the bars: the picture covers the rest, and a whole-surface fill would touch
        // every page of a new window's image twice.
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        for (const SDL_Rect& bar : placement_.bars(surface->w, surface->h))
            SDL_FillRect(surface, &bar, black);
    }
    if (area.empty())
        return;
    takePicture(rgb_, true, area);
    draw(surface, area);
    if (area == kWholeScreen) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    const SDL_Rect changed = placement_.onSurface(area);
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
}

// Each picture pixel as a scale x scale block of the surface. Surfaces of 8-bit components
// in 32-bit pixels (what X11 and Wayland give) are written here; any other, and a surface
// the screen does not fit in (a window made smaller than 640 x 480), goes through SDL,
// which clips.
void SdlWindow::draw(SDL_Surface* surface, const PixelRect& area)
{
    const SDL_PixelFormat& f = *surface->format;
    SDL_Rect to = placement_.onSurface(area);
    const bool fits = to.x >= 0 && to.y >= 0 && to.x + to.w <= surface->w && to.y + to.h <= surface->h;
    if (!fits || f.BytesPerPixel != 4 || f.Rloss != 0 || f.Gloss != 0 || f.Bloss != 0) {
        SDL_Rect from{area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1};
        SDL_BlitScaled(picture_, &from, surface, &to);
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    const int scale = placement_.scale;
    const std::size_t rowBytes = static_cast<std::size_t>(to.w) * 4;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = area.top; y <= area.bottom; ++y) {
        const std::uint8_t* in = &rgb_[static_cast<std::size_t>((y * kScreenWidth + area.left) * 3)];
        std::uint8_t* firstRow = base + static_cast<std::ptrdiff_t>(to.y + (y - area.top) * scale) * surface->pitch;
        auto* out = reinterpret_cast<Uint32*>(firstRow) + to.x;
        for (int x = area.left; x <= area.right; ++x, in += 3) {
            const Uint32 pixel = (Uint32{in[0]} << f.Rshift) | (Uint32{in[1]} << f.Gshift) |
                                 (Uint32{in[2]} << f.Bshift) | f.Amask;
            for (int k = 0; k < scale; ++k)
                *out++ = pixel;
        }
        for (int k = 1; k < scale; ++k)
            std::memcpy(firstRow + static_cast<std::ptrdiff_t>(k) * surface->pitch + to.x * 4,
                        firstRow + to.x * 4, rowBytes);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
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
