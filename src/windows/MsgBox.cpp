/*
 * Shows a modal box and blocks until it is answered. The globals carry placement, line count and
 * buttons from MsgType to the longest MsgBox form; the shorter forms lower the count and chain
 * into it. That form draws everything, then loops on GetMsg, which reports the corner close button
 * itself, while the answer buttons are tested here. Nothing is erased on return, so repainting
 * what lay below is left to the caller.
 */
#include "windows/MsgBox.h"

#include <memory>

#include "mouse.h"
#include "platform/graphics.h"
#include "windows/Button.h"
#include "windows/Window.h"

namespace korvan {

std::int16_t M_sgx1 = 0;
std::int16_t M_sgy1 = 0;
std::int16_t M_sgx2 = 0;
std::int16_t M_sgy2 = 5;
std::int16_t M_sgch = MSG_NONE;

int MsgType(int x1, int y1, int x2, int choice)
{
    M_sgx1 = static_cast<std::int16_t>(x1);
    M_sgy1 = static_cast<std::int16_t>(y1);
    M_sgx2 = static_cast<std::int16_t>(x2);
    // Undoes the count a shorter form lowered; without this call a later five-line box keeps the
    // smaller height.
    M_sgy2 = 5;
    M_sgch = static_cast<std::int16_t>(choice);
    return 0;
}

namespace {

std::unique_ptr<Button> answerButton(const char* caption, int left, int top, int width)
{
    auto button = std::make_unique<Button>(caption, 0, 15);
    button->setColor(7);
    button->setLocation(left, top);
    button->setSize(width, 17);
    // Draws at once, so the window must already be on the screen.
    button->add();
    return button;
}

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

int MsgBox(const char* ex, const char* ex1, const char* ex2, const char* ex3, const char* ex4,
           const char* ex5)
{
    const int half = M_sgx1 + M_sgx2 / 2;
    const int lines = M_sgy2;
    hidemouse();

    msgwin w;
    // creat resets geometry and colours to its defaults, so the setters have to follow it.
    w.creat(orEmpty(ex), 0, 7, 0, 0, 15);
    w.setLocation(M_sgx1, M_sgy1);
    w.setSize(M_sgx2, 17 * lines + 55);
    w.setBkColor(4);
    w.setColor(9);
    w.setFontColor(14);
    w.Showwindow();

    // With two lines and M_sgy1 at 100 the box is 89 high and the row is 164; the 17-pixel button
    // ends 8 above the box's bottom edge.
    const int row = M_sgy1 + 17 * lines + 30;
    std::unique_ptr<Button> yes;  // "OK", "YES" or "Try Again": answer 1
    std::unique_ptr<Button> no;   // "NO": answer 2
    switch (M_sgch) {
    case MSG_OK: yes = answerButton("OK", half - 40, row, 80); break;
    case MSG_TRYAGAIN: yes = answerButton("Try Again", half - 40, row, 80); break;
    case MSG_YESNO:
        yes = answerButton("YES", half - 55, row, 40);
        no = answerButton("NO", half + 15, row, 40);
        break;
    default: break;
    }

    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(0);
    // Set after the buttons, because Button::text leaves left and top justification behind.
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    const char* const texts[] = {ex1, ex2, ex3, ex4, ex5};
    const int offsets[] = {35, 52, 69, 86, 101};
    for (int k = 0; k < 5; ++k)
        outtextxy(half, M_sgy1 + offsets[k], orEmpty(texts[k]));
    settextjustify(LEFT_TEXT, TOP_TEXT);
    showmouse();

    for (;;) {
        MSG msg{};
        if (GetMsg(&msg, w) != 0)
            continue;
        if (msg == WD_CLOSE)
            return MSG_CLOSED;
        if (msg != WD_LBUTTONUP)
            continue;
        if (yes && yes->clicked())
            return MSG_YES;
        if (no && no->clicked())
            return MSG_NO;
    }
}

int MsgBox(const char* ex, const char* ex1, const char* ex2, const char* ex3, const char* ex4)
{
    // Only lowers: a smaller count set by a shorter form passes through unchanged.
    if (M_sgy2 > 4)
        M_sgy2 = 4;
    return MsgBox(ex, ex1, ex2, ex3, ex4, "");
}

int MsgBox(const char* ex, const char* ex1, const char* ex2, const char* ex3)
{
    if (M_sgy2 > 3)
        M_sgy2 = 3;
    return MsgBox(ex, ex1, ex2, ex3, "");
}

int MsgBox(const char* ex, const char* ex1, const char* ex2)
{
    if (M_sgy2 > 2)
        M_sgy2 = 2;
    return MsgBox(ex, ex1, ex2, "");
}

int MsgBox(const char* ex, const char* ex1)
{
    M_sgy2 = 1;
    return MsgBox(ex, ex1, "");
}

}  // namespace korvan
