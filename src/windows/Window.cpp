/*
 * Builds, draws and hit-tests a framed window. creat fills in defaults, the Option setters adjust
 * them, and Showwindow paints the frame and ends with winbut, which puts new corner buttons on top
 * of the caption bar. After a left release close asks those buttons for a hit and returns a code;
 * acting on it is the caller's part. Until winbut has run the button pointers are null and close
 * returns 0.
 */
#include "windows/Window.h"

#include "mouse.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "windows/draw.h"

namespace korvan {

int Window::creat(const char* what, int x, int y, int z, int p, int q)
{
    // Changes colour 4 across the whole screen, not just in this window.
    newcolor(4, 100, 100, 160);
    px = 0;
    py = 0;
    sx = static_cast<std::int16_t>(getmaxx());
    sy = static_cast<std::int16_t>(getmaxy());
    bkg = 0;
    ch = what;
    bt = static_cast<std::int16_t>(x);
    bcol = static_cast<std::int16_t>(y);
    btext = static_cast<std::int16_t>(z);
    upbut = static_cast<std::int16_t>(p);
    dnbut = static_cast<std::int16_t>(q);
    col = 4;
    ftype = 0;
    fhv = 0;
    fsize = 1;
    fontcol = 0;
    return 1;
}

void Window::Showwindow()
{
    setlinestyle(SOLID_LINE, 1, 2);
    setcolor(8);
    rectangle(px + 2, py + 2, px + sx - 2, py + sy - 2);
    line(px, py + 27, px + sx, py + 27);
    setcolor(15);
    rectangle(px, py, px + sx, py + sy);
    line(px, py + 25, px + sx, py + 25);
    setcolor(7);
    rectangle(px + 1, py + 1, px + sx - 1, py + sy - 1);
    line(px + 1, py + 26, px + sx - 1, py + 26);
    setfillstyle(SOLID_FILL, col);
    bar(px + 1, py + 3, px + sx - 1, py + 24);
    setfillstyle(SOLID_FILL, bkg);
    bar(px + 3, py + 28, px + sx - 3, py + sy - 3);
    setcolor(fontcol);
    settextstyle(ftype, fhv, fsize);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    outtextxy(px + 8, py + 10, ch != nullptr ? ch : "");
    winbut();
}

namespace {

std::unique_ptr<Button> cornerButton(const char* caption, const Window& w, int fromRight)
{
    auto button = std::make_unique<Button>(caption, w.upbut, w.dnbut);
    button->setSize(13, 13);
    // Computed once, so a window moved later needs winbut again.
    button->setLocation(w.px + w.sx - fromRight, w.py + 6);
    button->setColor(w.bcol);
    button->setFontColor(w.btext);
    button->add();
    return button;
}

}  // namespace

void Window::winbut()
{
    clo = cornerButton("x", *this, 19);
    if (bt != 1 && bt != 2) {
        max.reset();
        min.reset();
        return;
    }
    max = cornerButton("", *this, 36);
    // Set after cornerButton, which leaves its own drawing colour. Mode 1 uses grey 7, or 8 where
    // the face is already 7.
    if (bt == 1)
        setcolor(bcol == 7 ? 8 : 7);
    else
        setcolor(btext);
    drawMaxGlyph();
    min = cornerButton("_", *this, 51);
}

void Window::drawMaxGlyph()
{
    rectangle(px + sx - 33, py + 9, px + sx - 26, py + 16);
    // Starts one row lower, which thickens the glyph's upper edge.
    rectangle(px + sx - 33, py + 10, px + sx - 26, py + 16);
}

int Window::close()
{
    int result = 0;
    if (clo && clo->clicked())
        result = WD_CLOSE;
    else if ((bt == 1 || bt == 2) && min && min->clicked())
        result = WD_MIN;
    if (bt == 2 && max && max->clicked()) {
        hidemouse();
        // clicked has repainted the bare face over the glyph, so it is drawn again.
        setcolor(max->fontcol);
        drawMaxGlyph();
        showmouse();
        delay(200);
        result = WD_MAX;
    }
    return result;
}

}  // namespace korvan
