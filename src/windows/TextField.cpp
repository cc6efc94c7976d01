/*
 * Runs a one-line text entry that takes over keyboard and mouse while it is typed in. clicked
 * checks the pointer and enters tclicked, whose loop keeps p, i and the screen in step. p stays
 * null-terminated at i, and the caret is removed by drawing it again in the field's white. clear
 * empties the buffer without repainting; add then paints the empty field.
 */
#include "windows/TextField.h"

#include <algorithm>

#include "mouse.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/secret.h"
#include "platform/speaker.h"

namespace korvan {

namespace {

constexpr int kCell = 9;

}  // namespace

// The clamp keeps mi below the size of p, leaving a place for the terminator.
TextField::TextField(int i1)
    : mi(static_cast<std::int16_t>(std::clamp(i1, 0, kCapacity))), i(0), p{}, _p_ass(0)
{
    px = 0;
    py = 0;
}

void TextField::pass() { _p_ass = 1; }

void TextField::add()
{
    setfillstyle(SOLID_FILL, 15);
    bar(px + 2, py + 2, px + kCell * mi + 10, py + 16);
    setcolor(0);
    setlinestyle(SOLID_LINE, 1, 1);
    rectangle(px + 1, py + 1, px + kCell * mi + 11, py + 17);
}

bool TextField::hit() const
{
    return px < m.x && m.x < px + kCell * mi + 12 && py < m.y && m.y < py + 20;
}

int TextField::clicked(int* tt)
{
    if (!hit()) {
        if (tt != nullptr)
            *tt = 0;
        return 0;
    }
    return tclicked(tt);
}

void TextField::drawCaret(int colour) const
{
    setcolor(colour);
    // In a full field of 10 the caret spans px + 93 to px + 100, the last interior column.
    outtextxy(px + kCell * i + 3, py + 7, "_");
}

int TextField::tclicked(int* txt)
{
    if (txt != nullptr)
        *txt = 0;
    hidemouse();
    delay(100);
    getmouse();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    drawCaret(0);
    showmouse();

    for (;;) {
        getmouse();
        if (kbhit()) {
            const int a = getch();
            hidemouse();
            drawCaret(15);
            switch (a) {
            case 0:
                // An extended key sends a second code, which would otherwise be typed as a
                // character on the next pass.
                getch();
                drawCaret(0);
                break;
            case KEY_BACKSPACE:
                if (i == 0) {
                    sound(1000);
                    delay(50);
                    nosound();
                } else {
                    --i;
                    setfillstyle(SOLID_FILL, 15);
                    // Reaches one pixel beyond the 8 x 8 character on every side.
                    bar(px + kCell * i + 3, py + 5, px + kCell * i + 12, py + 14);
                    p[i] = '\0';
                }
                drawCaret(0);
                break;
            case KEY_TAB:
            case KEY_ENTER:
                drawCaret(15);
                if (txt != nullptr)
                    *txt = a == KEY_ENTER ? 1 : 2;
                showmouse();
                return 1;
            default:
                if (i < mi) {
                    // Masking affects only the screen; p receives the typed character.
                    const char shown[2] = {_p_ass ? '*' : static_cast<char>(a), '\0'};
                    setcolor(0);
                    outtextxy(px + kCell * i + 4, py + 6, shown);
                    p[i] = static_cast<char>(a);
                    ++i;
                    p[i] = '\0';
                }
                drawCaret(0);
                break;
            }
            showmouse();
        }
        // Ends on the press, not the release, with *txt still 0.
        if ((m.b & 3) && !hit()) {
            drawCaret(15);
            return 1;
        }
    }
}

const char* TextField::getText() const { return p; }

void TextField::clear()
{
    wipe(p, sizeof p);
    i = 0;
}

}  // namespace korvan
