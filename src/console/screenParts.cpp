/*
 * Sets the drawing state or button properties that the screens would otherwise repeat before each
 * notice, cleared area or button.
 */
#include "console/screenParts.h"

#include "platform/graphics.h"
#include "windows/Button.h"

namespace korvan {

void whiteText(int x, int y, const char* text)
{
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(15);
    outtextxy(x, y, text);
}

void clearWorkArea(int right)
{
    setfillstyle(SOLID_FILL, 0);
    // On a 640-column screen, a `right` of 35 gives columns 35 to 604.
    bar(35, 29, getmaxx() - right, 250);
}

void placeButton(Button& b, int x, int y, int width, int height)
{
    b.setSize(width, height);
    b.setLocation(x, y);
    b.setFontColor(8);
}

}  // namespace korvan
