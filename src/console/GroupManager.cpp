// The group manager: a group-name field, ON and OFF for a whole group, "+" and "-" to add
// and remove device numbers at a console prompt, and the way back to the control panel.
// Every action runs to its end with the pointer hidden and then restarts the screen afresh.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "store/GroupFile.h"
#include "console/Screen.h"
#include "sending/protocol.h"
#include "console/screenParts.h"
#include "sending/troubleReport.h"
#include "console/startup.h"
#include "mouse.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "windows/Button.h"
#include "windows/MsgBox.h"
#include "windows/TextField.h"
#include "windows/Window.h"

namespace korvan {

namespace {

constexpr int kNoticeMs = 1000;
constexpr int kHintMs = 1000;
constexpr int kEnter = 13;

enum class Notice { NoName = 0, InvalidName = 1, NotSaved };

// A notice that stays until a key is pressed; then a fresh group manager.
Screen display(Notice notice)
{
    clearWorkArea(5);
    const char* text = notice == Notice::NoName        ? "Please Choce A Group Name"
                       : notice == Notice::InvalidName ? "Invalide Group Name"
                                                       : "Group File Not Saved !";
    whiteText(200, 120, text);
    whiteText(200, 140, "Press any key to cont..!");
    getch();
    return Screen::Group;
}

Screen notSaved(const std::string& error)
{
    std::fprintf(stderr, "korvan: the group file was not saved: %s\n", error.c_str());
    return display(Notice::NotSaved);
}

// The console prompt; asks again until the line starts with a 16-bit whole number.
std::int16_t promptNumber()
{
    for (;;) {
        clearWorkArea(5);
        whiteText(200, 115, " Enter Device Number:");
        gotoxy(47, 8);
        const std::optional<long> z = scanInt();
        if (z && *z >= INT16_MIN && *z <= INT16_MAX)
            return static_cast<std::int16_t>(*z);
        discardConsoleLine();
    }
}

// The add and remove loops: a number at the prompt, the change, then Enter for another
// number or any other key to finish. Numbers typed ahead on the line feed the next prompts
// of the same loop only.
template <typename Change>
Screen editLoop(GroupFile& group, const char* more, Change change)
{
    hidemouse();
    if (group.damage())
        return notSaved(*group.damage());
    for (;;) {
        const std::int16_t z = promptNumber();
        if (const std::optional<std::string> error = change(group, z)) {
            discardConsoleLine();
            return notSaved(*error);
        }
        whiteText(200, 135, more);
        whiteText(200, 155, " Or any key to cont..");
        if (getch() != kEnter) {
            discardConsoleLine();
            group.close();
            return Screen::Group;
        }
    }
}

Screen addLoop(GroupFile& group)
{
    return editLoop(group, "Press Enter to add more", [](GroupFile& g, std::int16_t z) {
        return g.findDevice(z) ? std::nullopt : g.appendDevice(z);
    });
}

Screen removeLoop(GroupFile& group)
{
    return editLoop(group, "Press Enter to remove more",
                    [](GroupFile& g, std::int16_t z) { return g.removeDevice(z); });
}

// A name that is no group name, or a group file that is there but cannot be read (not a
// regular file, far too large), is worth a line on stderr; the screen shows what it shows
// for a missing group.
void reportUnreadable(const GroupResult& opened)
{
    if (!opened.missing)
        std::fprintf(stderr, "korvan: %s\n", opened.error.c_str());
}

Screen addFlow(const std::string& name)
{
    GroupResult opened = GroupFile::openGroup(name, runningConfig().groupDir);
    if (opened.group)
        return addLoop(*opened.group);
    if (!isValidGroupName(name)) {
        reportUnreadable(opened);
        hidemouse();
        return display(Notice::InvalidName);
    }
    if (!opened.missing) {
        hidemouse();
        return notSaved(opened.error);
    }
    MsgType(210, 80, 180, MSG_YESNO);
    const int M_ = MsgBox("KORVAN", "Invalide Group Name", "Do You Want To Create");
    if (M_ != MSG_YES) {
        hidemouse();
        return M_ == MSG_CLOSED ? Screen::Main : Screen::Group;
    }
    GroupResult created = GroupFile::createGroup(name, runningConfig().groupDir);
    if (!created.group) {
        hidemouse();
        return notSaved(created.error);
    }
    return addLoop(*created.group);
}

Screen removeFlow(const std::string& name)
{
    GroupResult opened = GroupFile::openGroup(name, runningConfig().groupDir);
    if (!opened.group) {
        reportUnreadable(opened);
        hidemouse();
        return display(Notice::InvalidName);
    }
    return removeLoop(*opened.group);
}

Screen switchFlow(const std::string& name, Command command)
{
    GroupResult opened = GroupFile::openGroup(name, runningConfig().groupDir);
    hidemouse();
    if (!opened.group) {
        reportUnreadable(opened);
        return display(Notice::InvalidName);
    }
    std::optional<GroupFile>& group = opened.group;
    if (group->damage())
        std::fprintf(stderr, "korvan: group %s: only the numbers before the damage are switched: %s\n", name.c_str(),
                     group->damage()->c_str());
    clearWorkArea(5);
    whiteText(250, 120, "Please Waite !");
    delay(kNoticeMs);

    std::vector<std::int16_t> devices;
    for (int n = group->nextDevice(); n != -1; n = group->nextDevice())
        devices.push_back(static_cast<std::int16_t>(n));
    group->close();
    const SendResult result = sendDevices(devices, command, "group " + name);
    if (result.portFailure)
        std::fprintf(stderr, "korvan: group %s was not switched: %s\n", name.c_str(),
                     result.portFailure->message.c_str());
    reportTroubles(result, command, "korvan: group " + name);
    whiteText(220, 140, result.delivered() ? "Data Send Successfully" : "Data Not Sent !");
    delay(kNoticeMs);
    return Screen::Group;
}

// The right button over "+" or "-": a one-second hint beside the window.
void hint(Button& add, Button& rem)
{
    struct Hint {
        Button& button;
        int x;
        const char* text;
        int left, right;
    };
    for (const Hint& h : {Hint{add, 120, "Add Group", 110, 195}, Hint{rem, 410, "Remove From The Group", 405, 580}}) {
        if (!h.button.clicked())
            continue;
        hidemouse();
        whiteText(h.x, 170, h.text);
        delay(kHintMs);
        setfillstyle(SOLID_FILL, 0);
        bar(h.left, 165, h.right, 180);
        showmouse();
        return;
    }
}

}  // namespace

Screen group()
{
    clearWorkArea(35);
    mywin w;
    w.creat("Group", 1, 4, 0, 0, 15);
    w.setLocation(200, 70);
    w.setSize(200, 120);
    w.setBkColor(7);

    Button on("ON", 0, 15);
    Button off("OFF", 0, 15);
    Button back("<< BACK  ", 0, 15);
    Button add("+", 0, 15);
    Button rem("-", 0, 15);
    placeButton(on, 210, 110, 30, 30);
    placeButton(off, 360, 110, 30, 30);
    placeButton(back, 235, 160, 130, 20);
    placeButton(add, 210, 160, 20, 20);
    placeButton(rem, 370, 160, 20, 20);
    TextField t(9);
    t.setLocation(255, 122);

    w.Showwindow();
    for (Button* b : {&on, &off, &back, &add, &rem})
        b->add();
    t.add();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(0);
    outtextxy(260, 110, "Group Name");
    showmouse();

    MSG msg = WD_KBHIT;
    for (;;) {
        while (GetMsg(&msg, w) == 1) {
            on.mouse(0, 8);
            off.mouse(0, 8);
            back.mouse(0, 8);
            add.mouse(0, 15);
            rem.mouse(0, 15);
        }
        switch (msg) {
        case WD_CLOSE:
            exitPath();
        case WD_MIN:
            hidemouse();
            return Screen::Main;
        case WD_RBUTTONDOWN:
            hint(add, rem);
            break;
        case WD_LBUTTONUP: {
            if (t.clicked(nullptr))
                break;
            if (back.clicked()) {
                hidemouse();
                return Screen::Control;
            }
            Button* const actions[] = {&add, &rem, &on, &off};
            Button* chosen = nullptr;
            for (Button* b : actions) {
                if (b->clicked()) {
                    chosen = b;
                    break;
                }
            }
            if (!chosen)
                break;
            const std::string name = t.getText();
            if (name.empty()) {
                hidemouse();
                return display(Notice::NoName);
            }
            if (chosen == &add)
                return addFlow(name);
            if (chosen == &rem)
                return removeFlow(name);
            return switchFlow(name, chosen == &on ? Command::On : Command::Off);
        }
        default:
            break;
        }
    }
}

}  // namespace korvan
