// The check box: a 9 x 9 box with a label to its right, ticked or not. Only the inside of
// the box takes a click.
#pragma once

#include "windows/Option.h"

namespace korvan {

class CheckBox : public Option {
public:
    const char* ch;  // the label, held by pointer
    bool selec;      // ticked

    explicit CheckBox(const char* what);

    int add();           // box and label, never the tick; 1
    // After a left release: inside the box flips the state and its tick and returns 1.
    int clicked();
    bool isSelected() const;
    // Draws the tick for a change away from state a (black when a is false, white when
    // true), waits 50 ms and returns 1; selec is left alone.
    int setSelected(bool a);

    bool hit() const;    // px < m.x < px + 8 and py < m.y < py + 8
};

}  // namespace korvan
