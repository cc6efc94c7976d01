/*
 * Stores a widget's geometry and colours as 16-bit values without drawing; numbers beyond that
 * range do not survive the narrowing.
 */
#include "windows/Option.h"

namespace korvan {

void Option::setLocation(int setx, int sety)
{
    px = static_cast<std::int16_t>(setx);
    py = static_cast<std::int16_t>(sety);
}

void Option::setSize(int sizex, int sizey)
{
    sx = static_cast<std::int16_t>(sizex);
    sy = static_cast<std::int16_t>(sizey);
}

void Option::setBkColor(int x) { bkg = static_cast<std::int16_t>(x); }

// Sixteen bits leave room for a button's 256.
void Option::setColor(int x) { col = static_cast<std::int16_t>(x); }

void Option::setFontColor(int x) { fontcol = static_cast<std::int16_t>(x); }

}  // namespace korvan
