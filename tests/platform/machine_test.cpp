#include "platform/machine.h"

#include <vector>

#include "platform/Framebuffer.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform_fixture.h"

namespace korvan {
namespace {

using MachineTest = PlatformTest;

std::vector<std::uint8_t> picture(bool withPointer) {
    std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3);
    takePicture(rgb, withPointer);
    return rgb;
}

Rgb at(const std::vector<std::uint8_t>& rgb, int x, int y) {
    const std::size_t i = static_cast<std::size_t>((y * kScreenWidth + x) * 3);
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

void mouseCall(std::uint16_t ax) {
    REGS r{};
    r.x.ax = ax;
    int86(0x33, &r, &r);
}

TEST_F(MachineTest, PointerShapeIsTwelveByNineteen) {
    for (const char* row : kPointerShape) EXPECT_EQ(std::string(row).size(), 12u) << row;
    EXPECT_EQ(kPointerShape[0][0], 'X');  // the hot spot
}

TEST_F(MachineTest, PictureShowsThePointerOnlyWhileVisible) {
    // Colour 1 is (0, 0, 170), which differs from the pointer's black and white, so a transparent
    // pixel can be told apart.
    setfillstyle(1, 1);
    bar(0, 0, 639, 479);
    pointerMoveTo(100, 100);
    EXPECT_EQ(picture(true), picture(false));  // hidden after power-on
    mouseCall(1);
    const auto shown = picture(true);
    EXPECT_EQ(at(shown, 100, 100), (Rgb{0, 0, 0}));        // outline at the hot spot
    EXPECT_EQ(at(shown, 101, 105), (Rgb{255, 255, 255}));  // fill
    EXPECT_EQ(at(shown, 111, 100), (Rgb{0, 0, 170}));      // transparent
    EXPECT_EQ(getpixel(100, 100), 1);                      // not drawn into the screen
    pointerMoveTo(635, 475);                               // clipped at the edge
    EXPECT_EQ(at(picture(true), 635, 475), (Rgb{0, 0, 0}));
}

TEST_F(MachineTest, FrameGenerationMovesWithEveryVisibleChange) {
    const struct {
        const char* name;
        void (*change)();
    } cases[] = {
        {"pixel", [] { putpixel(1, 1, 2); }},
        {"line", [] { line(0, 0, 9, 9); }},
        {"bar", [] { bar(0, 0, 9, 9); }},
        {"text", [] { outtextxy(20, 20, "x"); }},
        {"palette", [] { setrgbpalette(1, 9, 9, 9); }},
        {"clear", [] { cleardevice(); }},
        {"pointer shown", [] { mouseCall(1); }},
        {"pointer moved", [] { pointerMoveTo(50, 60); }},
    };
    // The changes build on one another: the clear needs something drawn before it, and a pointer
    // move is visible only because the case before showed the pointer.
    for (const auto& c : cases) {
        const std::uint64_t before = frameGeneration();
        c.change();
        EXPECT_GT(frameGeneration(), before) << c.name;
    }
}

TEST_F(MachineTest, TheProgramComesToRestAtAPollOrAWaitAfterDrawing) {
    int rests = 0;
    setRestObserver([&rests] { ++rests; });
    kbhit();
    const std::uint64_t rested = restingGeneration();
    EXPECT_EQ(rested, frameGeneration());
    bar(0, 0, 9, 9);
    bar(20, 20, 29, 29);
    EXPECT_EQ(restingGeneration(), rested) << "drawing is under way";
    const int before = rests;
    delay(1);
    EXPECT_EQ(restingGeneration(), frameGeneration());
    kbhit();
    delay(1);
    EXPECT_EQ(rests, before + 1) << "once for what was drawn, not again while nothing is";
    setRestObserver({});
}

TEST_F(MachineTest, RepaintingWhatIsAlreadyThereIsNoChange) {
    setcolor(4);
    setfillstyle(SOLID_FILL, 4);
    bar(0, 0, 99, 19);
    // Caption and frame are in the fill colour, so the button is one plain area of 4. The bar
    // below therefore repaints identical pixels, and the caption in 15 is a change the first time
    // and none the second.
    outtextxy(30, 5, "OK");
    rectangle(0, 0, 99, 19);
    const std::uint64_t before = frameGeneration();
    bar(0, 0, 99, 19);  // the hover redraws of an idle loop repaint the same pixels
    setcolor(15);
    outtextxy(30, 5, "OK");
    outtextxy(30, 5, "OK");
    EXPECT_EQ(frameGeneration(), before + 1) << "only the caption's first recolouring shows";
}

TEST_F(MachineTest, ChangedAreaCoversWhatLooksDifferentAndNoMore) {
    cleardevice();
    // Throws away what the fixture and the clear have recorded, so the first case starts from an
    // empty area.
    takeChangedArea();
    const struct {
        const char* name;
        void (*change)();
        PixelRect area;
    } cases[] = {
        {"nothing", [] {}, {}},
        {"a pixel", [] { putpixel(5, 7, 2); }, {5, 7, 5, 7}},
        {"the same pixel again", [] { putpixel(5, 7, 2); }, {}},
        {"two bars", [] { setfillstyle(SOLID_FILL, 3); bar(10, 20, 30, 25); bar(100, 200, 110, 210); }, {10, 20, 110, 210}},
        {"a bar over itself", [] { bar(10, 20, 30, 25); }, {}},
        {"the palette", [] { setrgbpalette(1, 9, 9, 9); }, kWholeScreen},
        {"pointer shown", [] { pointerMoveTo(50, 60); mouseCall(1); }, {50, 60, 61, 78}},
        {"pointer moved", [] { pointerMoveTo(52, 61); }, {50, 60, 63, 79}},
        {"pointer at the corner", [] { pointerMoveTo(639, 479); }, {52, 61, 639, 479}},
        {"pointer hidden", [] { mouseCall(2); }, {639, 479, 639, 479}},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(takeChangedArea(), c.area) << c.name;
    }
}

TEST_F(MachineTest, PictureOfAnAreaLeavesTheRestAlone) {
    setfillstyle(SOLID_FILL, 4);
    bar(0, 0, 639, 479);
    // The 7s mark bytes that were not written; no colour in the area gives (7, 7, 7).
    std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3, 7);
    takePicture(rgb, false, {10, 20, 12, 21});
    // A new Framebuffer has the power-on palette, which this test has not altered.
    EXPECT_EQ(at(rgb, 10, 20), Framebuffer().colourOf(4));
    EXPECT_EQ(at(rgb, 12, 21), Framebuffer().colourOf(4));
    EXPECT_EQ(at(rgb, 13, 21), (Rgb{7, 7, 7}));
    EXPECT_EQ(at(rgb, 10, 22), (Rgb{7, 7, 7}));
}

TEST_F(MachineTest, RequestedEndIsSeenAtTheNextPollAndClearedByReset) {
    requestEnd(0);
    EXPECT_EQ(endRequested(), 0);
    // The end is raised at input polls, so a program inside a delay finishes that delay first.
    delay(10);  // a wait is no poll
    try {
        inputPoll();
        FAIL() << "no end";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
    resetMachine();
    EXPECT_EQ(endRequested(), std::nullopt);
    EXPECT_NO_THROW(inputPoll());
}

TEST_F(MachineTest, ProgramExitCarriesTheStatus) {
    try {
        programExit(3);
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 3);
    }
}

TEST_F(MachineTest, ResetIsPowerOn) {
    // Screen, palette, key buffer and driver are all altered first, so each check below would fail
    // if the reset passed over its part.
    putpixel(5, 5, 9);
    setrgbpalette(0, 255, 255, 255);
    pushKey('q');
    pointerSetDriverPresent(false);
    resetMachine();
    EXPECT_FALSE(graphicsActive());
    EXPECT_EQ(getpixel(5, 5), 0);
    EXPECT_EQ(at(picture(false), 0, 0), (Rgb{0, 0, 0}));
    EXPECT_FALSE(kbhit());
    EXPECT_TRUE(pointerState().driverPresent);
}

}  // namespace
}  // namespace korvan
