// The single-line text entry, plain or masked. A click puts it into its own typing loop,
// which owns keyboard and mouse until Enter, Tab or a press outside the field.
#pragma once

#include <cstdint>

#include "windows/Option.h"

namespace korvan {

class TextField : public Option {
public:
    static constexpr int kCapacity = 29;  // characters the buffer holds

    std::int16_t mi;      // most characters, 0 to kCapacity
    std::int16_t i;       // characters typed, also the caret position
    char p[kCapacity + 1];
    std::int16_t _p_ass;  // 1: every character shown as "*"

    // A limit above kCapacity is held to kCapacity, one below 0 to 0.
    explicit TextField(int i1);

    void pass();  // masked mode
    void add();   // the empty field: white interior, black outline
    // After a left release: inside the click area runs tclicked and returns 1, else 0.
    // *tt (where given) gets 1 for Enter, 2 for Tab, 0 for a press outside or a miss.
    int clicked(int* tt);
    // The typing loop; stores the end-key code through txt (where given) and returns 1.
    int tclicked(int* txt);
    const char* getText() const;
    // Forgets the text (the whole buffer is wiped, it may have held a password).
    void clear();

    // px < m.x < px + 9 mi + 12 and py < m.y < py + 20.
    bool hit() const;

private:
    void drawCaret(int colour) const;
};

}  // namespace korvan
