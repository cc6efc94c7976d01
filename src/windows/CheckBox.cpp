/*
 * Draws a small check box and flips its state on a click. The tick is painted by setSelected,
 * which clicked calls before it changes selec.
 */
#include "windows/CheckBox.h"

#include "mouse.h"
#include "platform/clock.h"
#include "platform/graphics.h"

namespace korvan {

CheckBox::CheckBox(const char* what) : ch(what), selec(false)
{
    px = 0;
    py = 0;
    ftype = 0;
    fhv = 0;
    fsize = 1;
    fontcol = 0;
}

int CheckBox::add()
{
    setcolor(0);
    setlinestyle(SOLID_LINE, 1, 1);
    rectangle(px, py, px + 8, py + 8);
    setfillstyle(SOLID_FILL, 15);
    bar(px + 1, py + 1, px + 7, py + 7);
    setcolor(fontcol);
    settextstyle(ftype, fhv, fsize);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    outtextxy(px + 12, py + 1, ch != nullptr ? ch : "");
    return 1;
}

bool CheckBox::hit() const
{
    return px < m.x && m.x < px + 8 && py < m.y && m.y < py + 8;
}

int CheckBox::clicked()
{
    if (!hit())
        return 0;
    // Gets the state before the flip: false paints the tick black, true paints it over in white.
    // Flipping first would reverse the two.
    setSelected(selec);
    selec = !selec;
    return 1;
}

bool CheckBox::isSelected() const { return selec; }

int CheckBox::setSelected(bool a)
{
    hidemouse();
    setcolor(a ? 15 : 0);
    setlinestyle(SOLID_LINE, 1, 1);
    rectangle(px + 3, py + 3, px + 5, py + 5);
    // Fills the centre pixel that the 3 x 3 outline leaves open.
    rectangle(px + 3, py + 3, px + 4, py + 4);
    showmouse();
    delay(50);
    return 1;
}

}  // namespace korvan
