/*
 * Checks the program's mouse helpers, which work on the global variables m, i and o, against the
 * platform's pointer state. A test moves the pointer or presses a button, calls getmouse, and
 * reads the copy in m. The helpers expect initmouse first, which resets the driver and ends the
 * program if there is none.
 */
#include "mouse.h"

#include "platform/pointer.h"
#include "platform_fixture.h"

namespace korvan {
namespace {

class MouseTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The globals outlive a test, so values from the one before would otherwise carry over.
        m = Mouse{};
        i = REGS{};
        o = REGS{};
    }
};

TEST_F(MouseTest, ResetFindsTheDriverAndLeavesThePointerHidden) {
    EXPECT_NE(initmouse(), 0);
    EXPECT_FALSE(pointerState().visible());
    showmouse();
    EXPECT_TRUE(pointerState().visible());
}

TEST_F(MouseTest, HideAndShowNest) {
    initmouse();
    showmouse();
    hidemouse();
    // Two hides after one show: a single show is not enough to bring the pointer back.
    hidemouse();
    showmouse();
    EXPECT_FALSE(pointerState().visible());
    showmouse();
    EXPECT_TRUE(pointerState().visible());
}

TEST_F(MouseTest, ConfinementPinsThePointerUntilTheNextShow) {
    initmouse();
    showmouse();
    pointerMoveTo(200, 150);
    moveonly(200, 150, 200, 150);
    pointerMoveTo(400, 300);
    getmouse();
    EXPECT_EQ(m.x, 200);
    EXPECT_EQ(m.y, 150);
    // The vertical limits are set last and replace the horizontal ones, 200 and 200, in the same
    // registers; getmouse leaves them there.
    EXPECT_EQ(i.x.cx, 150);  // the last limits stay in i
    EXPECT_EQ(i.x.dx, 150);
    showmouse();
    pointerMoveTo(639, 479);
    getmouse();
    EXPECT_EQ(m.x, 639);
    EXPECT_EQ(m.y, 479);
}

TEST_F(MouseTest, GetmouseCopiesTheDriverStateAndLeavesTheLatches) {
    initmouse();
    // Set beforehand to show that getmouse changes neither, with the button up or down.
    m.lcheck = 1;
    m.rcheck = 1;
    pointerMoveTo(10, 20);
    getmouse();
    EXPECT_EQ(m.b, 0);
    pointerSetButton(0, true);
    getmouse();
    EXPECT_EQ(m.b, 1);
    EXPECT_EQ(m.x, 10);
    EXPECT_EQ(m.y, 20);
    EXPECT_EQ(m.lcheck, 1);
    EXPECT_EQ(m.rcheck, 1);
}

TEST_F(MouseTest, MissingDriverShowsTheNoticeWaitsAndEndsWithStatus1) {
    pointerSetDriverPresent(false);
    const std::int64_t start = nowUs();
    int status = -1;
    try {
        initmouse();
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    EXPECT_EQ(status, 1);
    // The virtual clock makes this exact: two seconds of waiting and no input poll, which would
    // add its own cost.
    EXPECT_EQ(nowUs() - start, 2'000'000);
    EXPECT_TRUE(graphicsActive());  // left open on this path
    // Yellow, stretched tall and narrow, around the middle of the screen.
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (const int c = getpixel(x, y)) {
                ASSERT_EQ(c, 14);
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR((left + right) / 2.0, 319, 4);
    EXPECT_NEAR((top + bottom) / 2.0, 239, 6);
    // Fails on a blank screen too: the untouched values give -481 here, though their middles would
    // pass the two checks above.
    EXPECT_GT(bottom - top, 40);
    EXPECT_LT(right - left, 320);
}

}  // namespace
}  // namespace korvan
