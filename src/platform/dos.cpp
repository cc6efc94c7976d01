// Interrupt 0x33, the mouse driver, over the pointer device. Other interrupts do nothing.
//
// A reset keeps the pointer where the host has it (the host's mouse does not jump), hides it
// and frees it over the whole screen. Limits given the wrong way round are swapped, as the
// Microsoft driver does. Without a driver, only the reset answers (AX = 0).
#include "platform/dos.h"

#include <mutex>
#include <utility>

#include "platform/machine.h"
#include "platform/machine_parts.h"

namespace korvan {

namespace {

void setRange(int& lo, int& hi, std::uint16_t a, std::uint16_t b) {
    int first = static_cast<std::int16_t>(a);
    int second = static_cast<std::int16_t>(b);
    if (first > second) std::swap(first, second);
    lo = first;
    hi = second;
}

void mouseDriver(REGS& r) {
    PointerState& p = pointerDevice();
    if (!p.driverPresent) return;
    const bool wasVisible = p.visible();
    const int oldX = p.x, oldY = p.y;
    switch (r.x.ax) {
    case 0:
        p.showCount = -1;
        p.minX = 0, p.maxX = kScreenWidth - 1, p.minY = 0, p.maxY = kScreenHeight - 1;
        r.x.ax = 0xFFFF;
        r.x.bx = 2;
        break;
    case 1:
        if (p.showCount < 0) ++p.showCount;
        break;
    case 2:
        --p.showCount;
        break;
    case 3:
        r.x.bx = static_cast<std::uint16_t>(p.buttons);
        r.x.cx = static_cast<std::uint16_t>(p.x);
        r.x.dx = static_cast<std::uint16_t>(p.y);
        break;
    case 7:
        setRange(p.minX, p.maxX, r.x.cx, r.x.dx);
        clampPointer(p);
        break;
    case 8:
        setRange(p.minY, p.maxY, r.x.cx, r.x.dx);
        clampPointer(p);
        break;
    default:
        break;
    }
    if (p.visible() != wasVisible || (p.visible() && (p.x != oldX || p.y != oldY))) markFrameChanged();
}

}  // namespace

int int86(int intno, REGS* in, REGS* out) {
    REGS r = *in;
    if (intno == 0x33) {
        if (r.x.ax == 3) inputPoll(__builtin_return_address(0));
        std::lock_guard guard(machineLock());
        if (r.x.ax != 3) noteInputChange();
        mouseDriver(r);
    }
    *out = r;
    return out->x.ax;
}

}  // namespace korvan
