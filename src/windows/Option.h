// The base of every widget: where it stands, how big it is, its colours and its caption font.
//
// The setters only store; a change shows at the widget's next drawing. Colours are the 16
// palette numbers; a button's col may also be 256, the colour behind its top-left corner.
#pragma once

#include <cstdint>

namespace korvan {

class Option {
public:
    std::int16_t px = 0;       // left edge
    std::int16_t py = 0;       // top edge
    std::int16_t sx = 0;       // width
    std::int16_t sy = 0;       // height
    std::int16_t bkg = 0;      // background: a window's client area
    std::int16_t col = 0;      // main colour: a button's face, a window's caption bar
    std::int16_t ftype = 0;    // font number (0 the built-in 8 x 8 font)
    std::int16_t fsize = 1;    // character size
    std::int16_t fhv = 0;      // text direction: 0 horizontal, 1 vertical
    std::int16_t fontcol = 0;  // text colour

    void setLocation(int setx, int sety);
    void setSize(int sizex, int sizey);
    void setBkColor(int x);
    void setColor(int x);
    void setFontColor(int x);
};

}  // namespace korvan
