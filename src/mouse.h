// The mouse module: the only code that talks to the mouse driver (interrupt 0x33).
//
// `m` holds the result of the last poll; the toolkit's hit tests read m.x and m.y without
// polling again, and GetMsg keeps its button latches in m.lcheck and m.rcheck.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace korvan {

struct Mouse {
    std::int16_t lcheck = 0;
    std::int16_t rcheck = 0;
    std::int16_t b = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
};

extern Mouse m;
extern REGS i;
extern REGS o;

// Reset; without a driver shows "MOUSE DRIVER NOT LOADED" for 2000 ms and ends the program
// with status 1, graphics left open.
int initmouse();
int showmouse();
int hidemouse();
int moveonly(int x1, int y1, int x2, int y2);
int getmouse();

}  // namespace korvan
