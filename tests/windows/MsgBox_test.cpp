/*
 * Drives the message box through scripted mouse and key input, then checks both its answer and the
 * pixels it leaves. MsgType stores position, width and button kind in shared M_sg variables, and
 * the MsgBox call that follows reads them, so MsgType has to come first. Input is queued before
 * MsgBox, because the call returns only when the script has given it an answer. The box is still
 * on the screen afterwards, which is what the pixel and golden picture checks read.
 */
#include "windows/MsgBox.h"

#include <functional>
#include <string>

#include "golden_fixture.h"
#include "input_script_fixture.h"

namespace korvan::test {
namespace {

class MsgBoxTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        showmouse();
    }

    // The picture of a centred line of text, drawn alone on the box's face.
    static std::vector<int> centredReference(int x, int y, const char* text, int width)
    {
        // The reference is drawn on the live screen, so the pixels underneath are kept first and
        // put back at the end. The block spans both end columns: width 210 around x = 310 covers
        // 205 to 415, which is 211 columns by 13 rows.
        const std::vector<int> saved = pixels(x - width / 2, y - 6, x + width / 2, y + 6);
        setfillstyle(SOLID_FILL, 4);
        bar(x - width / 2, y - 6, x + width / 2, y + 6);
        setcolor(0);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        settextjustify(CENTER_TEXT, CENTER_TEXT);
        outtextxy(x, y, text);
        // Justification is global drawing state. Left centred, it would shift whatever text is
        // drawn next.
        settextjustify(LEFT_TEXT, TOP_TEXT);
        std::vector<int> drawn = pixels(x - width / 2, y - 6, x + width / 2, y + 6);
        std::size_t k = 0;
        // Rows outside, columns inside: the order has to match the one pixels() used to fill
        // saved, since k merely counts up.
        for (int yy = y - 6; yy <= y + 6; ++yy)
            for (int xx = x - width / 2; xx <= x + width / 2; ++xx)
                putpixel(xx, yy, saved[k++]);
        return drawn;
    }
};

TEST_F(MsgBoxTest, MsgTypeSetsTheNextBox)
{
    // Starting from 2 shows that the 5 expected below comes from MsgType, which resets the line
    // count although it is not among its arguments.
    M_sgy2 = 2;
    EXPECT_EQ(MsgType(213, 100, 180, 2), 0);
    EXPECT_EQ(M_sgx1, 213);
    EXPECT_EQ(M_sgy1, 100);
    EXPECT_EQ(M_sgx2, 180);
    EXPECT_EQ(M_sgy2, 5);
    EXPECT_EQ(M_sgch, 2);
}

TEST_F(MsgBoxTest, FiveLineHelpBoxWithOk)
{
    // The height follows from the line count as 17 * lines + 55, here 85 + 55 = 140. The button's
    // top is at y + 17 * lines + 30 = 185, so the click at y = 193 hits its middle row.
    MsgType(200, 70, 220, MSG_OK);
    input.click(100, 310, 193);
    const int answer = MsgBox("KORVAN", "Click on Control Panel.", "Click In The Edit Box and",
                              "Enter Device Number.", "Click ON/OFF To Continue", "Continue");
    EXPECT_EQ(answer, MSG_YES);
    EXPECT_TRUE(pointerState().visible());

    // Window 220 x 140 at (200, 70).
    EXPECT_EQ(getpixel(200, 70), 15);
    // Both corners belong to the frame, so a width of 220 from x = 200 ends on column 420, and 421
    // is already background.
    EXPECT_EQ(getpixel(420, 210), 15);
    EXPECT_EQ(getpixel(421, 210), 0);
    EXPECT_EQ(getpixel(300, 80), 9) << "caption bar";
    // "OK" from (270, 185), 80 x 17.
    EXPECT_EQ(count(270, 185, 349, 185, 15), 80);
    EXPECT_EQ(count(270, 185, 270, 201, 15), 17);
    EXPECT_EQ(getpixel(269, 185), 4);
    EXPECT_EQ(getpixel(350, 190), 0) << "shadow";
    EXPECT_EQ(getpixel(275, 190), 7) << "grey face";
    // Lines centred on x = 310 at y = 105, 122, 139, 156 and 171.
    const struct {
        int y;
        const char* text;
    } lines[] = {{105, "Click on Control Panel."}, {122, "Click In The Edit Box and"},
                 {139, "Enter Device Number."}, {156, "Click ON/OFF To Continue"}, {171, "Continue"}};
    const std::vector<int> picture = pixels(0, 0, getmaxx(), getmaxy());
    for (const auto& line : lines) {
        SCOPED_TRACE(line.text);
        const std::vector<int> shown = pixels(310 - 105, line.y - 6, 310 + 105, line.y + 6);
        EXPECT_EQ(shown, centredReference(310, line.y, line.text, 210));
    }
    // centredReference paints over the box five times. Any pixel it failed to restore would spoil
    // the golden comparison that follows.
    EXPECT_EQ(pixels(0, 0, getmaxx(), getmaxy()), picture);
    expectScreenMatchesGolden("msgbox_ok");
}

TEST_F(MsgBoxTest, YesNoAnswers)
{
    const struct {
        const char* name;
        int x, y, answer;
    } cases[] = {
        {"YES", 268, 172, MSG_YES},
        {"NO", 338, 172, MSG_NO},
        {"close button", 380, 112, MSG_CLOSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's box is still displayed, and its pixels could satisfy the checks of
        // this round.
        cleardevice();
        MsgType(213, 100, 180, MSG_YESNO);
        // The clock runs on between rounds, so script times are counted from here and not from
        // zero.
        const std::int64_t start = nowMs();
        input.click(start + 100, 300, 120);  // the face: ignored
        input.key(start + 700, KEY_ENTER);   // keys: ignored
        input.click(start + 1000, c.x, c.y);
        EXPECT_EQ(MsgBox("KORVAN", "Really Switch ON All", "Equipment"), c.answer);
        // A box that had accepted the click on its face or the Enter key would have returned by
        // 700 ms.
        EXPECT_GE(nowMs() - start, 1000);
        // Window 180 x 89; "YES" at (248, 164) and "NO" at (318, 164), each 40 x 17.
        EXPECT_EQ(getpixel(393, 189), 15);
        EXPECT_EQ(count(248, 164, 287, 164, 15), 40);
        EXPECT_EQ(count(248, 164, 248, 180, 15), 17);
        EXPECT_EQ(getpixel(247, 170), 4);
        EXPECT_EQ(count(318, 164, 357, 164, 15), 40);
        EXPECT_EQ(getpixel(317, 170), 4);
        EXPECT_EQ(getpixel(288, 166), 0) << "YES shadow";
        drainInput();
    }
    expectScreenMatchesGolden("msgbox_yesno");
}

TEST_F(MsgBoxTest, BoxWithoutButtonsEndsOnlyByClosing)
{
    MsgType(250, 200, 150, MSG_NONE);
    // Neither click on the face nor the typed Enter may end the box; the last click, on the close
    // button, does. The time check below tells them apart.
    input.click(100, 325, 260);
    input.click(700, 325, 252);
    input.type(800, "x\r");
    input.click(1500, 387, 212);
    EXPECT_EQ(MsgBox("Password", "", "INVALID LOGIN"), MSG_CLOSED);
    EXPECT_GE(nowMs(), 1500);
    // Window 150 x 89 at (250, 200).
    EXPECT_EQ(getpixel(250, 200), 15);
    EXPECT_EQ(getpixel(400, 289), 15);
    // With two lines the button row would start at 200 + 34 + 30 = 264. The empty first string
    // still counts as a line.
    EXPECT_EQ(count(254, 264, 396, 280, 7), 0) << "no button";
    expectScreenMatchesGolden("msgbox_none");
}

TEST_F(MsgBoxTest, TryAgainAnswersOne)
{
    MsgType(200, 100, 240, MSG_TRYAGAIN);
    input.click(100, 320, 155);
    EXPECT_EQ(MsgBox("KORVAN", "Port not ready"), MSG_YES);
    // One line: 240 x 72, the button at (280, 147), 80 x 17.
    EXPECT_EQ(getpixel(440, 172), 15);
    EXPECT_EQ(count(280, 147, 359, 147, 15), 80);
    expectScreenMatchesGolden("msgbox_tryagain");
}

TEST_F(MsgBoxTest, EachFormSetsItsLineCount)
{
    using Form = std::function<int()>;
    const struct {
        const char* name;
        int preset;  // M_sgy2 after MsgType, 0 to leave it at 5
        Form form;
        int lines;
    } cases[] = {
        {"one line", 0, [] { return MsgBox("T", "1"); }, 1},
        {"two lines", 0, [] { return MsgBox("T", "1", "2"); }, 2},
        {"three lines", 0, [] { return MsgBox("T", "1", "2", "3"); }, 3},
        {"four lines", 0, [] { return MsgBox("T", "1", "2", "3", "4"); }, 4},
        {"five lines", 0, [] { return MsgBox("T", "1", "2", "3", "4", "5"); }, 5},
        {"four-line form, fewer set", 2, [] { return MsgBox("T", "1", "2", "3", "4"); }, 2},
        {"one-line form after a preset", 3, [] { return MsgBox("T", "1"); }, 1},
    };
    // In these cases the line count used is the smaller of the form's own number and the preset:
    // the four-line form with 2 shows two lines, while the one-line form with 3 shows one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cleardevice();
        MsgType(100, 50, 200, MSG_OK);
        if (c.preset != 0)
            M_sgy2 = static_cast<std::int16_t>(c.preset);
        // The click depends on the expected count. With two lines it lands at y = 50 + 34 + 38 =
        // 122; a box of another height would have its button elsewhere.
        input.click(nowMs() + 100, 200, 50 + 17 * c.lines + 38);  // the OK button's middle
        EXPECT_EQ(c.form(), MSG_YES);
        EXPECT_EQ(M_sgy2, c.lines);
        EXPECT_EQ(getpixel(200, 50 + 17 * c.lines + 55), 15) << "bottom edge";
        EXPECT_EQ(getpixel(200, 50 + 17 * c.lines + 56), 0);
        drainInput();
    }
}

}  // namespace
}  // namespace korvan::test
