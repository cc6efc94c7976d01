// Graphics mode, colours, lines, rectangles, bars and the palette.
//
// Readings of BGI that this screen relies on:
// - Thickness 2 (setlinestyle(0, 1, 2)) is drawn one pixel wide like thickness 1: the
//   windows are laid out as one-pixel outlines one pixel apart, and a wider line would run
//   into the next outline.
// - Fill patterns other than EMPTY_FILL are drawn solid; EMPTY_FILL fills with colour 0,
//   the background.
// - setrgbpalette takes its components on the 0-255 scale, as BGI's VGA driver did: the DAC
//   keeps the top six bits of each, and a picture shows them widened back to eight bits
//   (the program's 8, 8, 90 is a dark blue; 100, 100, 160 a bluish grey).
#include "platform/graphics.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/machine.h"
#include "platform/machine_parts.h"

namespace korvan {

namespace {

Framebuffer buffer{Framebuffer::InZeroedStorage{}};
GraphicsState state;

using Guard = std::lock_guard<std::mutex>;

std::uint8_t dacComponent(int value) {
    const int six = std::clamp(value, 0, 255) >> 2;
    return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

}  // namespace

Framebuffer& screenBuffer() { return buffer; }
GraphicsState& graphicsState() { return state; }

void resetGraphicsState() { state = GraphicsState{}; }

void drawLine(int x1, int y1, int x2, int y2, int colour) {
    // Wholly off one side of the screen: nothing to draw, however long.
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= kScreenWidth && x2 >= kScreenWidth) ||
        (y1 >= kScreenHeight && y2 >= kScreenHeight))
        return;
    const std::int64_t dx = std::abs(static_cast<std::int64_t>(x2) - x1);
    const std::int64_t dy = -std::abs(static_cast<std::int64_t>(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    std::int64_t err = dx + dy;
    std::int64_t x = x1, y = y1;
    for (;;) {
        buffer.set(static_cast<int>(x), static_cast<int>(y), colour);
        if (x == x2 && y == y2) break;
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void initgraph(int, int, const char*) {
    {
        Guard guard(machineLock());
        state = GraphicsState{};
        state.active = true;
        buffer.resetPalette();
        buffer.fill(0);
    }
    markFrameChanged();
}

void closegraph() {
    Guard guard(machineLock());
    state.active = false;
}

bool graphicsActive() {
    Guard guard(machineLock());
    return state.active;
}

int getmaxx() { return kScreenWidth - 1; }
int getmaxy() { return kScreenHeight - 1; }

void cleardevice() {
    {
        Guard guard(machineLock());
        buffer.fill(0);
        if (buffer.takeChanged()) markFrameChanged();
    }
}

void setcolor(int colour) {
    Guard guard(machineLock());
    state.colour = colour & 15;
}

int getcolor() {
    Guard guard(machineLock());
    return state.colour;
}

void setlinestyle(int, unsigned, int thickness) {
    Guard guard(machineLock());
    state.lineThickness = thickness;
}

void setfillstyle(int pattern, int colour) {
    Guard guard(machineLock());
    state.fillPattern = pattern;
    state.fillColour = colour & 15;
}

void putpixel(int x, int y, int colour) {
    {
        Guard guard(machineLock());
        buffer.set(x, y, colour);
        if (buffer.takeChanged()) markFrameChanged();
    }
}

int getpixel(int x, int y) {
    Guard guard(machineLock());
    return buffer.get(x, y);
}

void line(int x1, int y1, int x2, int y2) {
    {
        Guard guard(machineLock());
        drawLine(x1, y1, x2, y2, state.colour);
        if (buffer.takeChanged()) markFrameChanged();
    }
}

void rectangle(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    {
        Guard guard(machineLock());
        drawLine(left, top, right, top, state.colour);
        drawLine(right, top, right, bottom, state.colour);
        drawLine(left, bottom, right, bottom, state.colour);
        drawLine(left, top, left, bottom, state.colour);
        if (buffer.takeChanged()) markFrameChanged();
    }
}

void bar(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    {
        Guard guard(machineLock());
        buffer.fillRect(left, top, right, bottom, state.fillPattern == EMPTY_FILL ? 0 : state.fillColour);
        if (buffer.takeChanged()) markFrameChanged();
    }
}

std::uint64_t screenRevision() {
    Guard guard(machineLock());
    return buffer.revision();
}

void getpalette(palettetype* palette) {
    Guard guard(machineLock());
    palette->size = 16;
    std::copy(buffer.paletteMap.begin(), buffer.paletteMap.end(), palette->colors);
}

void setrgbpalette(int colornum, int red, int green, int blue) {
    if (colornum < 0 || colornum >= 64) return;
    {
        Guard guard(machineLock());
        buffer.registers[static_cast<std::size_t>(colornum)] = Rgb{dacComponent(red), dacComponent(green), dacComponent(blue)};
        buffer.markAllDirty();
    }
    markFrameChanged();
}

}  // namespace korvan
