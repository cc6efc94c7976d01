// GetMsg: the keyboard first, then the mouse, turned into at most one message per call.
// The press latches live in m so they survive screen changes.
#include "mouse.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "windows/Window.h"

namespace korvan {

int GetMsg(MSG* a1, Window& w, char* a2, char* a3)
{
    if (a2 != nullptr)
        *a2 = 0;
    if (a3 != nullptr)
        *a3 = 0;

    if (kbhit()) {
        *a1 = WD_KBHIT;
        const int key = getch();
        if (a2 != nullptr)
            *a2 = static_cast<char>(key);
        if (key == 0) {
            const int scan = getch();
            if (a3 != nullptr)
                *a3 = static_cast<char>(scan);
        }
        return 0;
    }

    getmouse();
    if (m.b & 1) {
        m.lcheck = 1;
        *a1 = WD_LBUTTONDOWN;
        return 0;
    }
    if (m.b & 2) {
        m.rcheck = 1;
        *a1 = WD_RBUTTONDOWN;
        return 0;
    }
    if (m.lcheck == 1) {
        m.lcheck = 0;
        // Hold the pointer at the release point while waiting for a second press.
        moveonly(m.x, m.y, m.x, m.y);
        for (int step = 0; step < 6 && m.b == 0; ++step) {
            delay(30);
            getmouse();
        }
        moveonly(0, 0, getmaxx(), getmaxy());
        if (m.b & 1) {
            *a1 = WD_DBCLK;
            return 0;
        }
        const int corner = w.close();
        *a1 = corner != 0 ? static_cast<MSG>(corner) : WD_LBUTTONUP;
        return 0;
    }
    if (m.rcheck == 1) {
        m.rcheck = 0;
        *a1 = WD_RBUTTONUP;
        return 0;
    }
    return 1;
}

}  // namespace korvan
