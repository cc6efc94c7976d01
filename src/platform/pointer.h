// The pointing device behind the emulated mouse driver: position in screen pixels, button
// bits, the driver's show/hide count and the confinement rectangle.
//
// The host moves it and presses its buttons; the mouse driver (dos.h, interrupt 0x33) reads
// and configures it; the host draws the pointer on top of the picture while it is visible.
#pragma once

#include <cstdint>

#include "platform/Framebuffer.h"

namespace korvan {

struct PointerState {
    bool driverPresent = true;
    int x = 0, y = 0;
    int buttons = 0;        // bit 0 left, bit 1 right, bit 2 middle
    int showCount = -1;     // visible at 0; a reset sets -1
    int minX = 0, maxX = 639, minY = 0, maxY = 479;
    bool visible() const { return driverPresent && showCount >= 0; }
};

// Host side.
void pointerSetDriverPresent(bool present);
void pointerMoveTo(int x, int y);  // clamped to the confinement rectangle
void pointerSetButton(int bit, bool down);
PointerState pointerState();

// The pointer's picture: an arrow with its hot spot at (0, 0); 'X' black outline,
// '.' white fill, ' ' transparent.
inline constexpr int kPointerWidth = 12;
inline constexpr int kPointerHeight = 19;
extern const char* const kPointerShape[kPointerHeight];

// Calls paint(x, y, colour) for each pixel of area that the pointer at p covers (whether it
// is shown is the caller's to know).
template <class Paint>
void forEachPointerPixel(const PointerState& p, const PixelRect& area, Paint&& paint) {
    for (int row = 0; row < kPointerHeight; ++row) {
        const int y = p.y + row;
        if (y < area.top || y > area.bottom) continue;
        for (int col = 0; col < kPointerWidth; ++col) {
            const int x = p.x + col;
            const char cell = kPointerShape[row][col];
            if (x < area.left || x > area.right || cell == ' ') continue;
            paint(x, y, cell == 'X' ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
        }
    }
}

}  // namespace korvan
