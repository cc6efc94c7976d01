// The login dialog: a small "password" window with a masked field and "OK" on a dark blue
// title screen, the credits scrolling below. The typed text is checked against the stored
// hash only; it is never kept, logged or shown.
#include <cstdio>

#include "store/Password.h"
#include "console/Screen.h"
#include "console/texts.h"
#include "mouse.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/secret.h"
#include "windows/Button.h"
#include "windows/MsgBox.h"
#include "windows/ScrollLine.h"
#include "windows/TextField.h"
#include "windows/Window.h"
#include "windows/draw.h"

namespace korvan {

namespace {

constexpr int kCreditsRow = 380;
constexpr int kEndedByEnter = 1;

void drawTitle()
{
    settextstyle(COMPLEX_FONT, HORIZ_DIR, 5);
    setcolor(4);
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    outtextxy(getmaxx() / 2 + 10, 115, "QUINTARA");
    outtextxy(getmaxx() / 2 + 10, 325, "VERSION 3.0");
    settextjustify(LEFT_TEXT, TOP_TEXT);
    rectangle(70, 50, 580, 430);
    rectangle(68, 48, 582, 432);
}

[[noreturn]] void checkFailed()
{
    closegraph();
    std::fprintf(stderr, "korvan: the password could not be checked: not enough memory for the password hash\n");
    programExit(3);
}

[[noreturn]] void invalidLogin()
{
    MsgType(250, 200, 150, MSG_NONE);
    MsgBox("Password", "", "INVALID LOGIN");
    exitPath();
}

}  // namespace

bool password(const std::string& passwordHash)
{
    cleardevice();
    newcolor(0, 8, 8, 90);

    _pass ww;
    ww.creat("password", 0, 7, 0, 0, 15);
    ww.setLocation(getmaxx() / 2 - 100, getmaxy() / 2 - 60);
    ww.setSize(200, 100);
    ww.setBkColor(4);
    ww.setColor(9);
    ww.Showwindow();

    // What is typed stays in secret memory and is wiped on every way out of the dialog.
    const SecretTyping typing;
    const SecretBox<TextField> field(static_cast<int>(maxPasswordLength));
    TextField& t = *field;
    t.setLocation(getmaxx() / 2 - 77, getmaxy() / 2 - 20);
    t.pass();
    t.add();

    Button ok("OK", 0, 15);
    ok.setSize(30, 20);
    ok.setLocation(300, 250);
    ok.setColor(4);
    ok.setFontColor(8);
    ok.add();

    drawTitle();
    showmouse();

    MSG msg = WD_MAX;
    char ext = 0;
    char ext1 = 0;
    for (;;) {
        while (GetMsg(&msg, ww, &ext, &ext1) == 1) {
            setcolor(14);
            mov(kCreditsRow, kCredits.data());
            ok.mouse(0, 8);
        }
        if (msg == WD_CLOSE || (msg == WD_KBHIT && ext == KEY_ESC)) exitPath();
        if (msg != WD_LBUTTONUP) continue;

        int ent = 0;
        t.clicked(&ent);
        if (!ok.clicked() && ent != kEndedByEnter) continue;

        const PasswordCheck check = verifyPassword(passwordHash, t.getText());
        t.clear();
        wipeStackBelow();
        if (check == PasswordCheck::Failed) checkFailed();
        if (check == PasswordCheck::Refused) invalidLogin();
        newcolor(0, 0, 0, 0);
        return true;
    }
}

}  // namespace korvan
