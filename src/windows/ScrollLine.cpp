/*
 * Paces and draws a text that scrolls through a fixed band. Each mov call advances the shared
 * counters and waits; on two calls out of 201 it hands the next step to movdsp, which repaints the
 * cells.
 */
#include "windows/ScrollLine.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/graphics.h"
#include "windows/draw.h"

namespace korvan {

int mov_i = 1;
int mov_z = 0;
int mov_p = 0;

namespace {

constexpr int kBandFirstCell = 24;
constexpr int kBandEndCell = 56;  // one past the band's last cell
constexpr int kCellWidth = 8;

}  // namespace

void mov(int y, const char* ex)
{
    // The quotient is 0 for mov_i 1 to 199 and 1 at 200 and 201, so those two calls take
    // successive steps.
    mov_p = mov_i / 200 + mov_z;
    if (mov_p > mov_z) {
        movdsp(mov_p, y, ex);
        ++mov_z;
    }
    if (mov_p > kScrollPositions) {
        mov_p = 0;
        mov_z = 0;
    }
    if (mov_i > 200)
        mov_i = 0;
    ++mov_i;
    delay(1);
}

void movdsp(int i, int y, const char* ex)
{
    if (i > kScrollPositions)
        return;
    // Positions past the end of a short text show as empty cells.
    const std::size_t length = ex != nullptr ? strnlen(ex, kScrollPositions) : 0;
    for (int q = 0; q < i; ++q) {
        // At i 40, q 8 lands in cell 24 and q 39 in cell 55; smaller q fall left of the band.
        const int c = kBandEndCell - i + q;
        if (c < kBandFirstCell)
            continue;
        setfillstyle(SOLID_FILL, 0);
        bar(kCellWidth * c, y - 2, kCellWidth * c + 8, y + 15);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        settextjustify(LEFT_TEXT, TOP_TEXT);
        TextOut(kCellWidth * c, y, "%c", static_cast<std::size_t>(q) < length ? ex[q] : '\0');
    }
}

}  // namespace korvan
