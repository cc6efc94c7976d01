// The main screen: the banner, the scrolling slogan between two yellow rules, the
// institution's name and town, the vertical contact line, and the three buttons.
#include "console/Screen.h"
#include "console/screenParts.h"
#include "console/startup.h"
#include "console/texts.h"
#include "mouse.h"
#include "platform/graphics.h"
#include "windows/Button.h"
#include "windows/MsgBox.h"
#include "windows/ScrollLine.h"
#include "windows/Window.h"
#include "windows/draw.h"

namespace korvan {

namespace {

constexpr int kSloganRow = 205;

// The black bar covers rows 28 to 350 and has to come first, because drawn later it would wipe out
// the rules and texts inside it. The minimize hint at row 450 lies below the bar.
void drawPanel(const ProgramConfig& texts)
{
    setfillstyle(SOLID_FILL, 0);
    bar(3, 28, getmaxx() - 3, 350);

    setcolor(14);
    line(7, 258, getmaxx() - 7, 258);
    line(7, 348, getmaxx() - 7, 348);

    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 6);
    setcolor(11);
    outtextxy(95, 50, " COMPUTERISED");
    outtextxy(97, 110, "TESSALINE");

    // Colour 6 is set up before the institution and town are drawn in it.
    newcolor(6, 100, 100, 120);
    settextstyle(COMPLEX_FONT, HORIZ_DIR, 3);
    setcolor(6);
    outtextxy(50, 270, texts.institution.c_str());
    outtextxy(230, 310, texts.town.c_str());

    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(8);
    outtextxy(210, 450, "Press ALT+ESC to minimize !");
    settextstyle(DEFAULT_FONT, VERT_DIR, 1);
    outtextxy(620, 70, texts.contact.c_str());
}

// The Help box: "OK" leads to the control panel, its close button back to a fresh main
// screen.
Screen helpBox()
{
    // Only MSG_YES leads to the control panel; whatever else the box returns goes to Screen::Main,
    // which makes the dispatcher call screen() again and redraw everything.
    MsgType(200, 70, 220, MSG_OK);
    const int M_ = MsgBox("KORVAN", "Click on Control Panel.", "Click In The Edit Box and",
                          "Enter Device Number.", "Click ON/OFF To Continue", "Continue");
    hidemouse();
    return M_ == MSG_YES ? Screen::Control : Screen::Main;
}

}  // namespace

Screen screen()
{
    const ProgramConfig& texts = runningConfig();
    // Built once and kept for the whole loop, since mov is handed a pointer into this string on
    // each pass.
    const std::string slogan = sloganLine(texts.slogan);

    Button ctrl("Control Pannel", 8, 15);
    Button help("Help", 8, 15);
    Button log("SIGN OUT", 8, 15);

    mywin w;
    cleardevice();
    w.creat("Tessaline", 0, 4, 0, 0, 15);
    w.setBkColor(7);
    placeButton(ctrl, 50, 400, 130, 20);
    placeButton(help, 250, 400, 120, 20);
    placeButton(log, 450, 400, 120, 20);

    w.Showwindow();
    ctrl.add();
    help.add();
    log.add();
    // The panel ends at row 350, so it leaves the buttons placed at row 400 untouched even though
    // they are added earlier.
    drawPanel(texts);
    showmouse();

    MSG msg = WD_KBHIT;
    for (;;) {
        // The slogan moves one call further for each GetMsg that returns 1; the switch below runs
        // only once it returns something else.
        while (GetMsg(&msg, w) == 1) {
            setcolor(4);
            mov(kSloganRow, slogan.c_str());
        }
        switch (msg) {
        case WD_CLOSE:
            // Does not return, so control cannot fall into the next case.
            exitPath();
        case WD_LBUTTONDOWN:
            if (help.clicked()) return helpBox();
            if (ctrl.clicked()) {
                hidemouse();
                return Screen::Control;
            }
            break;
        case WD_LBUTTONUP:
            // Sign-out reacts to the button's release, Help and the control panel to its press.
            // Screen::Startup then sends the operator through the login again.
            if (log.clicked()) {
                hidemouse();
                return Screen::Startup;
            }
            break;
        default:
            break;
        }
    }
}

}  // namespace korvan
