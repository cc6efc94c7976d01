// The DOS services the program was written against: the register blocks of a software
// interrupt call and int86, which here serves interrupt 0x33, the mouse driver, with the
// functions 0 (reset), 1 (show), 2 (hide), 3 (position and buttons), 7 and 8 (horizontal and
// vertical limits) on the pointer device.
#pragma once

#include <cstdint>

namespace korvan {

struct WORDREGS {
    std::uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    std::uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};

int int86(int intno, REGS* in, REGS* out);

}  // namespace korvan
