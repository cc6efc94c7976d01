/*
 * Drives the mouse driver through interrupt 0x33 as a DOS program would, and checks the answers
 * against the pointer state the platform keeps. The call helper puts the function number in ax and
 * returns the output registers. The pointer calls stand in for the user's hand: they move the
 * pointer and press buttons between driver calls.
 */
#include "platform/dos.h"

#include "platform/pointer.h"
#include "platform_fixture.h"

namespace korvan {
namespace {

using DosTest = PlatformTest;

REGS call(std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    REGS in{}, out{};
    in.x.ax = ax;
    in.x.cx = cx;
    in.x.dx = dx;
    int86(0x33, &in, &out);
    return out;
}

TEST_F(DosTest, ResetReportsTheDriverAndHidesThePointer) {
    // Shown first, so that the reset has something to hide.
    call(1);
    const REGS out = call(0);
    EXPECT_EQ(out.x.ax, 0xFFFF);
    EXPECT_EQ(out.x.bx, 2);
    EXPECT_EQ(pointerState().showCount, -1);
    EXPECT_FALSE(pointerState().visible());
}

TEST_F(DosTest, WithoutADriverResetAnswersZero) {
    pointerSetDriverPresent(false);
    EXPECT_EQ(call(0).x.ax, 0);
    call(1);
    EXPECT_FALSE(pointerState().visible());
}

TEST_F(DosTest, ShowAndHideNestAndShowStopsAtVisible) {
    call(0);
    // The count goes from -1 after the reset to -2, so the first show brings it back to -1, still
    // hidden, and the second to 0, visible.
    call(2);
    call(1);
    EXPECT_FALSE(pointerState().visible());
    call(1);
    EXPECT_TRUE(pointerState().visible());
    call(1);  // already shown: one hide hides again
    call(2);
    EXPECT_FALSE(pointerState().visible());
}

TEST_F(DosTest, ReadGivesButtonsAndPosition) {
    pointerMoveTo(123, 456);
    pointerSetButton(0, true);
    pointerSetButton(1, true);
    pointerSetButton(0, false);
    const REGS out = call(3);
    // Button 0 is bit 0 and button 1 is bit 1; with button 0 released again, 2 remains.
    EXPECT_EQ(out.x.bx, 2);
    EXPECT_EQ(out.x.cx, 123);
    EXPECT_EQ(out.x.dx, 456);
}

TEST_F(DosTest, LimitsConfineThePointer) {
    pointerMoveTo(300, 300);
    call(7, 200, 100);  // the wrong way round: swapped
    call(8, 10, 20);
    EXPECT_EQ(call(3).x.cx, 200);
    EXPECT_EQ(call(3).x.dx, 20);
    pointerMoveTo(0, 479);
    EXPECT_EQ(pointerState().x, 100);
    EXPECT_EQ(pointerState().y, 20);
    call(0);  // a reset frees it
    pointerMoveTo(639, 0);
    EXPECT_EQ(pointerState().x, 639);
    EXPECT_EQ(pointerState().y, 0);
}

TEST_F(DosTest, ReadIsAnInputPoll) {
    const std::int64_t t0 = nowUs();
    call(3);
    EXPECT_EQ(nowUs() - t0, VirtualClock::kPollCostUs);
    call(1);
    // The total has not moved: showing the pointer is free, and reading it costs one poll.
    EXPECT_EQ(nowUs() - t0, VirtualClock::kPollCostUs);
    requestEnd(3);
    EXPECT_THROW(call(3), ProgramEnd);
}

}  // namespace
}  // namespace korvan
