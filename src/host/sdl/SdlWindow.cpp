#include "host/sdl/SdlWindow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "host/sdl/SdlLibrary.h"
#include "platform/machine.h"

namespace korvan {

namespace {

constexpr int kDefaultRefreshHz = 60;

// The largest whole scale at which 640 x 480 fits the usable part of the first display.
int fittingScale()
{
    SDL_Rect usable{};
    if (sdl().SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    return std::max(1, std::min(usable.w / kScreenWidth, usable.h / kScreenHeight));
}

// A new window's image is memory shared with the window system, each page of it allocated
// at its first write: about a millisecond of faults for the first picture at scale 1. Asked
// for all at once, while the program still draws its first screen, they cost less and come
// before the picture is due. The contents stay as they are; where the kernel cannot do it
// (before Linux 5.14) the pages come at their first write as before.
void populateImage(const SDL_Surface& surface)
{
    if (!surface.pixels || surface.pitch <= 0 || surface.h <= 0)
        return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(surface.pixels);
    const std::uintptr_t start = first & ~(page - 1);
    const std::uintptr_t end = first + static_cast<std::uintptr_t>(surface.pitch) * static_cast<std::uintptr_t>(surface.h);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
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
        sdl().SDL_GetDisplayBounds(0, &place);
    }
    w->window_ = sdl().SDL_CreateWindow(options.title.c_str(), place.x, place.y, place.w, place.h, flags);
    if (!w->window_)
        return std::string("cannot open a window: ") + sdl().SDL_GetError();
    const SDL_Surface* surface = sdl().SDL_GetWindowSurface(w->window_);
    if (!surface)
        return std::string("cannot draw in the window: ") + sdl().SDL_GetError();
    populateImage(*surface);
    return w;
}

SdlWindow::~SdlWindow()
{
    if (picture_)
        sdl().SDL_FreeSurface(picture_);
    if (window_)
        sdl().SDL_DestroyWindow(window_);
}

void SdlWindow::present()
{
    PixelRect area = takeChangedArea();
    // Asked for again every time: a resized window gets a new surface.
    SDL_Surface* surface = sdl().SDL_GetWindowSurface(window_);
    if (!surface)
        return;
    placement_ = ScreenPlacement::within(surface->w, surface->h);
    if (redrawAll_) {
        redrawAll_ = false;
        area = kWholeScreen;
        // Only the bars: the picture covers the rest, and a whole-surface fill would touch
        // every page of a new window's image twice.
        const Uint32 black = sdl().SDL_MapRGB(surface->format, 0, 0, 0);
        for (const SDL_Rect& bar : placement_.bars(surface->w, surface->h))
            sdl().SDL_FillRect(surface, &bar, black);
    }
    if (area.empty())
        return;
    draw(surface, area);
    if (area == kWholeScreen) {
        sdl().SDL_UpdateWindowSurface(window_);
        return;
    }
    const SDL_Rect changed = placement_.onSurface(area);
    sdl().SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
}

// Each screen pixel as a scale x scale block of the surface, converted from its colour
// number straight into the surface's format. Surfaces of 8-bit components in 32-bit pixels
// (what X11 and Wayland give) are written here; any other, and a surface the screen does not
// fit in (a window made smaller than 640 x 480), goes through SDL, which clips.
void SdlWindow::draw(SDL_Surface* surface, const PixelRect& area)
{
    const SDL_PixelFormat& f = *surface->format;
    const SDL_Rect to = placement_.onSurface(area);
    const bool fits = to.x >= 0 && to.y >= 0 && to.x + to.w <= surface->w && to.y + to.h <= surface->h;
    if (!fits || f.BytesPerPixel != 4 || f.Rloss != 0 || f.Gloss != 0 || f.Bloss != 0) {
        blitThroughSdl(surface, area, to);
        return;
    }
    if (SDL_MUSTLOCK(surface) && sdl().SDL_LockSurface(surface) != 0)
        return;
    const int scale = placement_.scale;
    const int pitch = surface->pitch;
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    // The surface's first row of screen row y, from the area's left edge on.
    const auto rowOf = [&](int y) {
        return reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(to.y + (y - area.top) * scale) * pitch) + to.x;
    };
    const Uint32 rShift = f.Rshift, gShift = f.Gshift, bShift = f.Bshift, alpha = f.Amask;
    const auto pixelOf = [=](Rgb c) { return (Uint32{c.r} << rShift) | (Uint32{c.g} << gShift) | (Uint32{c.b} << bShift) | alpha; };
    lookAtScreen([&](const ScreenView& screen) {
        std::array<Uint32, 16> colours{};
        for (std::size_t c = 0; c < colours.size(); ++c)
            colours[c] = pixelOf(screen.colours[c]);
        const int width = area.right - area.left + 1;
        for (int y = area.top; y <= area.bottom; ++y) {
            const std::uint8_t* in = &screen.colourNumbers[static_cast<std::size_t>(y * kScreenWidth + area.left)];
            Uint32* out = rowOf(y);
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < scale; ++k)
                    *out++ = colours[in[x] & 15];
        }
        if (screen.pointer.visible())
            forEachPointerPixel(screen.pointer, area, [&](int x, int y, Rgb colour) {
                std::fill_n(rowOf(y) + (x - area.left) * scale, scale, pixelOf(colour));
            });
    });
    // The other rows of each block copy its first, once the program may draw again.
    const std::size_t rowBytes = static_cast<std::size_t>(to.w) * 4;
    for (int y = area.top; y <= area.bottom; ++y) {
        auto* first = reinterpret_cast<std::uint8_t*>(rowOf(y));
        for (int k = 1; k < scale; ++k)
            std::memcpy(first + static_cast<std::ptrdiff_t>(k) * pitch, first, rowBytes);
    }
    if (SDL_MUSTLOCK(surface))
        sdl().SDL_UnlockSurface(surface);
}

// The picture as RGB, made the first time it is needed, scaled and clipped by SDL.
void SdlWindow::blitThroughSdl(SDL_Surface* surface, const PixelRect& area, SDL_Rect to)
{
    const bool fresh = !picture_;
    if (fresh) {
        rgb_.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
        picture_ = sdl().SDL_CreateRGBSurfaceWithFormatFrom(rgb_.data(), kScreenWidth, kScreenHeight, 24,
                                                            kScreenWidth * 3, SDL_PIXELFORMAT_RGB24);
        if (!picture_)
            return;
    }
    takePicture(rgb_, true, fresh ? kWholeScreen : area);
    SDL_Rect from{area.left, area.top, area.right - area.left + 1, area.bottom - area.top + 1};
    sdl().SDL_UpperBlitScaled(picture_, &from, surface, &to);
}

int SdlWindow::frameIntervalMs() const
{
    SDL_DisplayMode mode{};
    const int display = sdl().SDL_GetWindowDisplayIndex(window_);
    const int hz = display >= 0 && sdl().SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                       ? mode.refresh_rate
                       : kDefaultRefreshHz;
    return (1000 + hz - 1) / hz;  // rounded up: never faster than the display
}

}  // namespace korvan
