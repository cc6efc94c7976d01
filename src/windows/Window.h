// The framed, captioned window with its corner buttons, and GetMsg, the toolkit's one
// message poll.
//
// A window is built by creat, placed and coloured with the Option setters, drawn once by
// Showwindow; from then on GetMsg tests its corner buttons on every left release. The
// corner buttons belong to the window and go with it.
#pragma once

#include <cstdint>
#include <memory>

#include "windows/Button.h"
#include "windows/Option.h"

namespace korvan {

enum M_S_G : int {
    WD_CLOSE = 1,        // left released over the close button
    WD_MAX = 2,          // left released over a live maximise button (mode 2)
    WD_MIN = 3,          // left released over the minimise button (modes 1 and 2)
    WD_KBHIT = 4,        // a key was read
    WD_LBUTTONDOWN = 5,  // the left button is down, at every poll
    WD_RBUTTONDOWN = 6,  // the right button is down and the left up, at every poll
    WD_LBUTTONUP = 7,    // the left button was released, no double click, no corner button
    WD_RBUTTONUP = 8,    // the right button was released
    WD_DBCLK = 9,        // the left button was pressed again within the double-click window
};
using MSG = M_S_G;

class Window : public virtual Option {
public:
    std::unique_ptr<Button> clo;  // "x", every mode
    std::unique_ptr<Button> max;  // modes 1 and 2; greyed and never reported in mode 1
    std::unique_ptr<Button> min;  // "_", modes 1 and 2
    std::int16_t bt = 0;          // corner-button mode: 0, 1 or 2
    std::int16_t bcol = 0;        // corner buttons' face colour
    std::int16_t btext = 0;       // corner buttons' caption colour, a live maximise glyph's
    std::int16_t upbut = 0;       // corner buttons' dark edge (their dn)
    std::int16_t dnbut = 0;       // corner buttons' light edge (their up)
    const char* ch = "";          // the caption, held by pointer

    // Full screen, black client area, caption bar in colour 4 (re-programmed to a bluish
    // grey). x is the mode, y bcol, z btext, p upbut, q dnbut. Returns 1.
    int creat(const char* what, int x, int y, int z, int p, int q);
    // The frame, caption bar, client area and caption, then winbut.
    void Showwindow();
    // New corner buttons for the current geometry, drawn; the previous ones are released.
    void winbut();
    // After a left release: 0 no corner button hit, else WD_CLOSE, WD_MAX or WD_MIN.
    int close();

private:
    void drawMaxGlyph();
};

// The application screens' windows, the message box's and the login dialog's.
class mywin : public Window {};
class msgwin : public Window {};
class _pass : public Window {};

// One poll of the keyboard, then the mouse. Returns 0 with a code stored in *a1, or 1 when
// nothing is pending (*a1 left alone). Key codes go to a2 (the key) and a3 (the second code
// of an extended key) where given; both codes are consumed either way.
int GetMsg(MSG* a1, Window& w, char* a2 = nullptr, char* a3 = nullptr);

}  // namespace korvan
