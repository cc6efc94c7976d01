/*
 * Talks to the mouse driver through two shared register blocks, one filled before the interrupt
 * and one holding its answer. Each call overwrites the answer, so it must be read before the next
 * call. Polling copies it into the shared mouse state.
 */
#include "mouse.h"

#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/machine.h"

namespace korvan {

Mouse m;
REGS i;
REGS o;

namespace {

constexpr int kMouseInterrupt = 0x33;

void callDriver(std::uint16_t function) {
    i.x.ax = function;
    int86(kMouseInterrupt, &i, &o);
}

}  // namespace

int initmouse() {
    callDriver(0);
    if (o.x.ax != 0) return static_cast<std::int16_t>(o.x.ax);
    settextstyle(COMPLEX_FONT, HORIZ_DIR, 6);
    setusercharsize(1, 2, 2, 1);
    setcolor(14);
    settextjustify(CENTER_TEXT, 1);
    outtextxy(getmaxx() / 2, getmaxy() / 2, "MOUSE DRIVER NOT LOADED");
    delay(2000);
    programExit(1);
}

// The driver takes limits per axis, so x1 pairs with x2 for function 7 and y1 with y2 for function
// 8.
int moveonly(int x1, int y1, int x2, int y2) {
    i.x.cx = static_cast<std::uint16_t>(x1);
    i.x.dx = static_cast<std::uint16_t>(x2);
    callDriver(7);
    i.x.cx = static_cast<std::uint16_t>(y1);
    i.x.dx = static_cast<std::uint16_t>(y2);
    callDriver(8);
    return 0;
}

int showmouse() {
    callDriver(1);
    // Widens the pointer's range to the full screen again, dropping narrower limits set earlier.
    moveonly(0, 0, getmaxx(), getmaxy());
    return 0;
}

int hidemouse() {
    callDriver(2);
    return 0;
}

int getmouse() {
    callDriver(3);
    m.b = static_cast<std::int16_t>(o.x.bx);
    m.x = static_cast<std::int16_t>(o.x.cx);
    m.y = static_cast<std::int16_t>(o.x.dx);
    return 0;
}

}  // namespace korvan
