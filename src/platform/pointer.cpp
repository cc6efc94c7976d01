/*
 * Keeps the single pointer state that the host changes and the driver reads. Moves and button
 * presses change it under the machine lock and call wakeForInput once that lock is released.
 * pointerDevice hands out the live state without locking, while pointerState returns a copy made
 * under the lock.
 */
#include "platform/pointer.h"

#include <algorithm>
#include <mutex>

#include "platform/machine.h"
#include "platform/machine_parts.h"

namespace korvan {

namespace {

PointerState device;

}  // namespace

// Hot spot at the tip, top-left.
const char* const kPointerShape[kPointerHeight] = {
    "X           ",
    "XX          ",
    "X.X         ",
    "X..X        ",
    "X...X       ",
    "X....X      ",
    "X.....X     ",
    "X......X    ",
    "X.......X   ",
    "X........X  ",
    "X.........X ",
    "X......XXXXX",
    "X...X..X    ",
    "X..XX..X    ",
    "X.X  X..X   ",
    "XX   X..X   ",
    "X     X..X  ",
    "      X..X  ",
    "       XX   ",
};

PointerState& pointerDevice() { return device; }

void clampPointer(PointerState& p) {
    // The screen bounds come last, so a rectangle reaching past the screen still yields a pixel on
    // it. Needs minX <= maxX and minY <= maxY: std::clamp is undefined for reversed bounds.
    p.x = std::clamp(std::clamp(p.x, p.minX, p.maxX), 0, kScreenWidth - 1);
    p.y = std::clamp(std::clamp(p.y, p.minY, p.maxY), 0, kScreenHeight - 1);
}

void resetPointer() { device = PointerState{}; }

void pointerSetDriverPresent(bool present) {
    std::lock_guard guard(machineLock());
    device.driverPresent = present;
    noteInputChange();
    markFrameChanged();
}

void pointerMoveTo(int x, int y) {
    {
        std::lock_guard guard(machineLock());
        const int oldX = device.x, oldY = device.y;
        device.x = x;
        device.y = y;
        clampPointer(device);
        noteInputChange();
        // Compared after clamping: at maxX 639, a move to 700 in the same row leaves x at 639 and
        // marks no frame.
        if (device.visible() && (device.x != oldX || device.y != oldY)) markFrameChanged();
    }
    wakeForInput();
}

void pointerSetButton(int bit, bool down) {
    if (bit < 0 || bit > 2) return;
    {
        std::lock_guard guard(machineLock());
        if (down)
            device.buttons |= 1 << bit;
        else
            device.buttons &= ~(1 << bit);
        noteInputChange();
    }
    wakeForInput();
}

PointerState pointerState() {
    std::lock_guard guard(machineLock());
    return device;
}

}  // namespace korvan
