// The control panel: a device-number field, ON and OFF, "Select all" for devices 0 to 19
// after a confirmation, and the way to the group manager. Every send ends with a one-second
// notice and a fresh panel.
#include <cstdio>

#include "console/Screen.h"
#include "sending/deviceNumber.h"
#include "sending/protocol.h"
#include "console/screenParts.h"
#include "sending/troubleReport.h"
#include "mouse.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "windows/Button.h"
#include "windows/CheckBox.h"
#include "windows/MsgBox.h"
#include "windows/TextField.h"
#include "windows/Window.h"

namespace korvan {

namespace {

constexpr int kNoticeMs = 1000;

const char* const kSent = "Data Send Successfully";
const char* const kAllOnSent = "Data send successfully";
const char* const kNotSent = "Data Not Sent !";
const char* const kInvalidDevice = "Invalid Device No !";

// Blocks for kNoticeMs with the text up, then names the control panel as the next screen, so an
// invalid number, a failure and a success all lead back to it.
Screen showNotice(const char* text)
{
    whiteText(220, 140, text);
    delay(kNoticeMs);
    return Screen::Control;
}

// The screen's words stay the system's own whatever the backend: the window title says
// when no equipment is switched.
Screen showResult(const SendResult& result, Command command, const char* sent)
{
    if (result.portFailure)
        std::fprintf(stderr, "korvan: the command was not sent: %s\n", result.portFailure->message.c_str());
    // Comes before the notice, which blocks, so the details are reported without waiting for it to
    // end.
    reportTroubles(result, command, "korvan");
    return showNotice(result.delivered() ? sent : kNotSent);
}

Screen switchOne(Command command, const char* typed)
{
    // An invalid number leaves result empty and nothing is sent; the empty result then picks the
    // notice. The command is sent before the work area is cleared.
    const std::optional<int> device = deviceNumber(typed);
    std::optional<SendResult> result;
    if (device) result = sendDevice(*device, command, "panel");
    hidemouse();
    clearWorkArea(5);
    if (!result) return showNotice(kInvalidDevice);
    return showResult(*result, command, kSent);
}

Screen switchAll(Command command)
{
    const bool on = command == Command::On;
    MsgType(213, 100, 180, MSG_YESNO);
    const int answer =
        MsgBox("KORVAN", on ? "Really Switch ON All" : "Really Switch OFF All", "Equipment");
    hidemouse();
    // Closing the box leaves for the main screen and No returns to the panel. Any other answer
    // goes on to the send, so a new kind of answer must be handled here.
    if (answer == MSG_CLOSED) return Screen::Main;
    if (answer == MSG_NO) return Screen::Control;

    clearWorkArea(on ? 35 : 5);
    whiteText(250, 120, "Please Waite !");
    return showResult(sendAll(command, "all"), command, on ? kAllOnSent : kSent);
}

Screen send(Command command, bool all, const TextField& field)
{
    // With all set the field is not read: a typed 7 with the box ticked asks about every device,
    // not about 7.
    return all ? switchAll(command) : switchOne(command, field.getText());
}

}  // namespace

// Draws the panel, then handles events until one names the next screen. The widgets and the all
// flag live only in this call, so a tick does not carry over to the next panel.
Screen control()
{
    Button on("ON", 0, 15);
    Button off("OFF", 0, 15);
    Button grp("<<   GROUP   >>", 0, 15);
    bool all = false;

    mywin w;
    clearWorkArea(35);
    w.creat("CONTROL PANEL", 1, 4, 0, 0, 15);
    w.setLocation(200, 70);
    w.setSize(200, 130);
    w.setBkColor(7);
    w.Showwindow();

    placeButton(on, 215, 110, 30, 30);
    on.add();
    placeButton(off, 355, 110, 30, 30);
    off.add();
    placeButton(grp, 210, 170, 180, 20);
    grp.add();

    CheckBox allcheck("Select all");
    allcheck.setLocation(260, 155);
    allcheck.add();

    TextField t(4);
    t.setLocation(270, 124);
    t.add();

    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(0);
    outtextxy(265, 110, "DEVICE NO");
    showmouse();

    MSG msg = WD_KBHIT;
    for (;;) {
        // While GetMsg returns 1 the buttons get their turn at the mouse; any other result ends
        // the inner loop and msg is handled below.
        while (GetMsg(&msg, w) == 1) {
            on.mouse(0, 15);
            off.mouse(0, 15);
            grp.mouse(0, 15);
        }
        switch (msg) {
        case WD_CLOSE:
            exitPath();
        case WD_MIN:
            hidemouse();
            return Screen::Main;
        case WD_LBUTTONUP:
            // The first widget to claim the click wins. A click on the field, or on no widget,
            // just goes back to waiting.
            if (t.clicked(nullptr)) break;
            if (on.clicked()) return send(Command::On, all, t);
            if (off.clicked()) return send(Command::Off, all, t);
            if (grp.clicked()) {
                hidemouse();
                return Screen::Group;
            }
            if (allcheck.clicked()) {
                all = allcheck.isSelected();
                if (all) {
                    whiteText(220, 220, "Click ON/OFF to cont...");
                } else {
                    setfillstyle(SOLID_FILL, 0);
                    // Blanks the hint written at 220, 220: at eight pixels a character, its 23
                    // characters end before 405, the bar's right edge.
                    bar(210, 215, 405, 230);
                }
            }
            break;
        default:
            break;
        }
    }
}

}  // namespace korvan
