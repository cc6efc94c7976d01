/*
 * Paints a push button and answers whether the last polled pointer position lies on it. add and
 * cbutton paint the two looks and finish with the caption through text; clicked plays one after
 * the other, blocking for 400 ms. mouse repaints the caption alone, and skips even that while the
 * remembered ShownCaption still matches.
 */
#include "windows/Button.h"

#include "mouse.h"
#include "platform/clock.h"
#include "platform/graphics.h"

namespace korvan {

Button::Button(const char* what, int dn, int up)
    : z(what), updep(static_cast<std::int16_t>(up)), dndep(static_cast<std::int16_t>(dn))
{
    px = 0;
    py = 0;
    sx = 100;
    sy = 20;
    col = kFaceBehind;
    ftype = 0;
    fhv = 0;
    fsize = 1;
    fontcol = 0;
}

int Button::faceColour() const
{
    // Sampled at each drawing, so the background must be painted before the button.
    return col == kFaceBehind ? getpixel(px - 1, py - 1) : col;
}

bool Button::add()
{
    setlinestyle(SOLID_LINE, 1, 2);
    setcolor(updep);
    rectangle(px, py, px + sx - 1, py + sy - 1);
    setcolor(dndep);
    rectangle(px + 2, py + 2, px + sx, py + sy);
    rectangle(px + 2, py + 1, px + sx + 1, py + sy + 1);
    setfillstyle(SOLID_FILL, faceColour());
    bar(px + 1, py + 1, px + sx - 1, py + sy - 1);
    text(fontcol);
    setlinestyle(SOLID_LINE, 1, 1);
    return true;
}

int Button::cbutton()
{
    setlinestyle(SOLID_LINE, 1, 2);
    setcolor(dndep);
    rectangle(px, py, px + sx, py + sy);
    setcolor(updep);
    rectangle(px + 1, py + 1, px + sx, py + sy);
    setcolor(faceColour());
    rectangle(px + 1, py + 1, px + sx + 1, py + sy + 1);
    setfillstyle(SOLID_FILL, faceColour());
    bar(px + 1, py + 1, px + sx - 1, py + sy - 1);
    text(fontcol);
    return 0;
}

void Button::text(int color)
{
    setcolor(color);
    settextstyle(ftype, fhv, fsize);
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    // A 100 x 20 button at (0, 0) centres its caption on (50, 11).
    outtextxy(px + sx / 2, py + sy / 2 + 1, z != nullptr ? z : "");
    settextjustify(LEFT_TEXT, TOP_TEXT);
}

bool Button::hit() const
{
    return px < m.x && m.x < px + sx && py < m.y && m.y < py + sy;
}

bool Button::clicked()
{
    if (!hit())
        return false;
    hidemouse();
    cbutton();
    delay(200);
    // add writes the caption in fontcol, replacing a hover colour left by mouse.
    add();
    delay(200);
    showmouse();
    return true;
}

Button::ShownCaption Button::captionIn(int colour) const
{
    // Copies the caption's characters, so a changed buffer behind z counts as a new caption.
    return {colour, px + sx / 2, py + sy / 2 + 1, ftype, fhv, fsize, z != nullptr ? z : "", screenRevision()};
}

void Button::mouse(int f, int i)
{
    const int colour = hit() ? f : i;
    // Drawn again over pixels that have not changed since, the same caption changes none of
    // them: only the graphics state it leaves is set. A user character size is not part of
    // what is remembered, so such captions are always drawn.
    if (fsize != USER_CHAR_SIZE && shown_ && *shown_ == captionIn(colour)) {
        setcolor(colour);
        settextstyle(ftype, fhv, fsize);
        settextjustify(LEFT_TEXT, TOP_TEXT);
        return;
    }
    text(colour);
    // Taken after drawing, so that the revision includes this caption's own pixels; an earlier one
    // would not match on the next call.
    shown_ = captionIn(colour);
}

}  // namespace korvan
