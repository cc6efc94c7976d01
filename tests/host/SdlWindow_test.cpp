/*
 * Checks how the 640 by 480 emulated screen is fitted into a window of another size, first as
 * plain arithmetic and then on real surfaces. The placement tests need no SDL start-up and compare
 * scale, offsets, mapped points and bars with worked numbers. The window tests draw through the
 * graphics calls, let SdlWindow present the result and read pixels back from SDL's own window
 * surface, taking the expected picture colours from takePicture. Each SdlWindow is local to a test
 * body, so it is gone before the fixture's tear-down shuts SDL down.
 */
#include "host/sdl/SdlWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "host_fixture.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/pointer.h"

namespace korvan {
namespace {

TEST(ScreenPlacementTest, TheLargestWholeScaleCentredAndPointsMappedBack)
{
    // For 1920x1080 the scale is 2, since 3 * 480 is already 1440. The offsets are (1920 - 1280) /
    // 2 = 320 and (1080 - 960) / 2 = 60. The point (10, 1070) lies left of the screen, and its y
    // gives (1070 - 60) / 2 = 505, so it is clamped to (0, 479).
    const struct {
        const char* name;
        int width, height;
        int scale, left, top;
        SDL_Point windowPoint, screenPoint;
    } cases[] = {
        {"scale 1", 640, 480, 1, 0, 0, {123, 45}, {123, 45}},
        {"scale 2", 1280, 960, 2, 0, 0, {247, 91}, {123, 45}},
        {"full HD: bars left and right", 1920, 1080, 2, 320, 60, {320 + 247, 60 + 91}, {123, 45}},
        {"a point on a bar is on the screen's edge", 1920, 1080, 2, 320, 60, {10, 1070}, {0, 479}},
        {"smaller than the screen", 600, 400, 1, 0, 0, {700, 500}, {639, 479}},
    };
    for (const auto& c : cases) {
        const ScreenPlacement p = ScreenPlacement::within(c.width, c.height);
        EXPECT_EQ(p.scale, c.scale) << c.name;
        EXPECT_EQ(p.left, c.left) << c.name;
        EXPECT_EQ(p.top, c.top) << c.name;
        const SDL_Point at = p.toScreen(c.windowPoint.x, c.windowPoint.y);
        EXPECT_EQ(at.x, c.screenPoint.x) << c.name;
        EXPECT_EQ(at.y, c.screenPoint.y) << c.name;
    }
}

TEST(ScreenPlacementTest, AnAreaCoversItsPixelsOnTheSurface)
{
    const ScreenPlacement p = ScreenPlacement::within(1920, 1080);
    // Both corners belong to the area: it is 447 - 192 + 1 = 256 pixels wide and 212 - 205 + 1 = 8
    // high before the scale of 2 doubles both.
    const SDL_Rect r = p.onSurface({192, 205, 447, 212});
    EXPECT_EQ(r.x, 320 + 384);
    EXPECT_EQ(r.y, 60 + 410);
    EXPECT_EQ(r.w, 512);
    EXPECT_EQ(r.h, 16);
}

TEST(ScreenPlacementTest, TheBarsCoverExactlyWhatTheScreenLeavesUncovered)
{
    // Spare width gives two bars and spare height two more: 700x480 leaves 30 pixels on the left
    // and 30 on the right. A surface smaller than the screen has none, although the screen's
    // rectangle then reaches past its edge.
    const struct {
        int width, height;
        int bars;
    } cases[] = {{640, 480, 0}, {1280, 960, 0}, {1920, 1080, 4}, {700, 480, 2}, {640, 600, 2}, {600, 400, 0}};
    for (const auto& c : cases) {
        const ScreenPlacement p = ScreenPlacement::within(c.width, c.height);
        const SDL_Rect screen = p.onSurface(kWholeScreen);
        const std::vector<SDL_Rect> bars = p.bars(c.width, c.height);
        EXPECT_EQ(bars.size(), static_cast<std::size_t>(c.bars)) << c.width << "x" << c.height;
        // Every surface pixel is on the screen or on exactly one bar.
        for (int y = 0; y < c.height; y += 7) {
            for (int x = 0; x < c.width; x += 7) {
                const SDL_Point at{x, y};
                int covers = SDL_PointInRect(&at, &screen) ? 1 : 0;
                for (const SDL_Rect& bar : bars)
                    covers += SDL_PointInRect(&at, &bar) ? 1 : 0;
                ASSERT_EQ(covers, 1) << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
}

// The window on SDL's offscreen driver, made another size after it opened, as a window
// manager may do. The leak check is off meanwhile: SDL's offscreen window keeps memory in
// the EGL libraries, which SDL unloads before the check could name them.
class SdlWindowTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
#ifdef __SANITIZE_ADDRESS__
        // googletest runs TearDown even after a failed assertion below, so this stays paired with
        // the enable there.
        __lsan_disable();
#endif
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        initgraph(VGA, VGAHI, "");
        constexpr int kLightBlue = 9;
        setfillstyle(SOLID_FILL, kLightBlue);
        bar(0, 0, getmaxx(), getmaxy());
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
        // The expected colour is taken from the emulated picture, whose first three bytes are its
        // top left pixel, so the tests need no copy of the palette.
        takePicture(rgb, false);
        std::copy_n(rgb.begin(), 3, blue_.begin());
    }
    void TearDown() override
    {
        closegraph();
        SDL_Quit();
#ifdef __SANITIZE_ADDRESS__
        __lsan_enable();
#endif
        unsetenv("SDL_VIDEODRIVER");
        HostTest::TearDown();
    }
    static Uint32 pixelAt(SDL_Surface* surface, int x, int y)
    {
        // Rows are stepped by pitch, in bytes, because SDL may pad them beyond the width.
        const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch;
        Uint32 pixel = 0;
        std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        return pixel;
    }
    // SDL's window behind the one SdlWindow open now.
    static SDL_Window* sdlWindowOpen()
    {
        // SDL does not reuse the number of a closed window, so the second window of a test is not
        // found under 1. The window still belongs to its SdlWindow.
        for (Uint32 id = 1; id < 100; ++id)
            if (SDL_Window* window = SDL_GetWindowFromID(id))
                return window;
        return nullptr;
    }
    std::array<std::uint8_t, 3> blue_{};
};

TEST_F(SdlWindowTest, TheScreenIsShownWithBlackBarsInAWindowOfAnySize)
{
    const struct {
        int width, height;
        SDL_Point screenPixel, barPixel;  // barPixel {-1, -1}: no bar
    } cases[] = {
        {640, 480, {639, 479}, {-1, -1}},
        {1920, 1080, {320 + 100, 60 + 100}, {10, 10}},
        {600, 400, {599, 399}, {-1, -1}},  // smaller than the screen: its top left part
    };
    for (const auto& c : cases) {
        auto opened = SdlWindow::open({"korvan test", 1, false});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SdlWindow>>(opened));
        SdlWindow& window = *std::get<std::unique_ptr<SdlWindow>>(opened);
        SDL_Window* sdlWindow = sdlWindowOpen();
        ASSERT_NE(sdlWindow, nullptr);
        // The window was opened at scale 1 and is resized through SDL directly, so at 1920x1080
        // the drawing has to move to scale 2 and to new offsets.
        SDL_SetWindowSize(sdlWindow, c.width, c.height);
        window.redrawAll();
        window.present();
        // A resize makes SDL's earlier window surface invalid, so it is fetched only after the
        // resize and the drawing.
        SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
        ASSERT_EQ(surface->w, c.width);
        ASSERT_EQ(surface->h, c.height);
        EXPECT_EQ(pixelAt(surface, c.screenPixel.x, c.screenPixel.y), SDL_MapRGB(surface->format, blue_[0], blue_[1], blue_[2]))
            << c.width << "x" << c.height;
        if (c.barPixel.x >= 0) {
            EXPECT_EQ(pixelAt(surface, c.barPixel.x, c.barPixel.y), SDL_MapRGB(surface->format, 0, 0, 0))
                << c.width << "x" << c.height;
        }
    }
}

// Every pixel of the window against the picture the headless host would save, scaled: what
// the window converts itself (colour numbers, palette, pointer) must come out the same.
TEST_F(SdlWindowTest, TheWindowShowsThePictureWithThePointerAfterEachKindOfChange)
{
    constexpr int kScale = 2;
    auto opened = SdlWindow::open({"korvan test", kScale, false});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SdlWindow>>(opened));
    SdlWindow& window = *std::get<std::unique_ptr<SdlWindow>>(opened);
    SDL_Window* sdlWindow = sdlWindowOpen();
    ASSERT_NE(sdlWindow, nullptr);
    const auto mismatches = [&] {
        window.present();
        SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
        takePicture(rgb, true);
        int wrong = 0;
        for (int y = 0; y < kScreenHeight * kScale; ++y)
            for (int x = 0; x < kScreenWidth * kScale; ++x) {
                // Dividing by the scale finds the screen pixel behind a window pixel: window (3,
                // 5) shows screen (1, 2), at byte (2 * 640 + 1) * 3 = 3843. This holds only
                // without bars, which is why the window keeps the size it was opened with.
                const std::uint8_t* p = &rgb[static_cast<std::size_t>(((y / kScale) * kScreenWidth + x / kScale) * 3)];
                wrong += pixelAt(surface, x, y) != SDL_MapRGB(surface->format, p[0], p[1], p[2]) ? 1 : 0;
            }
        return wrong;
    };
    // The changes build on each other in one window, so their order matters: the pointer is shown
    // before it moves, and anything left behind at its old place counts as a mismatch.
    // Reprogramming the register draws nothing, yet pixels already shown must change colour.
    const struct {
        const char* name;
        void (*change)();
    } changes[] = {
        {"colour stripes and text", [] {
             // Sixteen stripes of 40 pixels fill the width exactly, the last one from 600 to 639,
             // so all sixteen colour numbers are compared.
             for (int c = 0; c < 16; ++c) {
                 setfillstyle(SOLID_FILL, c);
                 bar(c * 40, 100, c * 40 + 39, 300);
             }
             setcolor(14);
             outtextxy(200, 50, "Control Pannel");
         }},
        {"pointer shown", [] {
             REGS r{};
             r.x.ax = 1;  // the mouse driver's "show"
             int86(0x33, &r, &r);
             pointerMoveTo(100, 120);
         }},
        {"pointer moved to the corner, clipped", [] { pointerMoveTo(635, 475); }},
        {"a register reprogrammed", [] { setrgbpalette(4, 63, 32, 0); }},
        {"a small band", [] {
             setfillstyle(SOLID_FILL, 12);
             bar(192, 205, 447, 212);
         }},
    };
    EXPECT_EQ(mismatches(), 0) << "the first picture";
    for (const auto& c : changes) {
        c.change();
        EXPECT_EQ(mismatches(), 0) << c.name;
    }
}

}  // namespace
}  // namespace korvan
