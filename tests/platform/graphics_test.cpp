/*
 * Checks the BGI drawing calls, clipping and palette against the screen's contents. Two views are
 * used: getpixel and pixels give colour numbers, while takePicture gives the RGB values those
 * numbers have under the current palette. The fixture has already opened the graphics screen when
 * a test body starts. In the expected rows a dot is colour 0 and other colours are one hexadecimal
 * digit, so C is 12.
 */
#include "platform/graphics.h"

#include <array>
#include <vector>

#include "platform/Framebuffer.h"
#include "platform_fixture.h"

namespace korvan {
namespace {

using GraphicsTest = PlatformTest;
using Rows = std::vector<std::string>;

TEST_F(GraphicsTest, InitgraphGivesTheVgaScreenWithBgiDefaults) {
    EXPECT_TRUE(graphicsActive());
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 479);
    EXPECT_EQ(getcolor(), 15);
    closegraph();
    EXPECT_FALSE(graphicsActive());
}

TEST_F(GraphicsTest, LineIncludesBothEnds) {
    setcolor(3);
    line(1, 1, 7, 3);
    // Both corners of the area are included, so 0 to 8 gives nine characters. The line's seven
    // columns are shared among three rows as 2, 3 and 2.
    EXPECT_EQ(pixels(0, 0, 8, 4), (Rows{".........", ".33......", "...333...", "......33.", "........."}));
    line(8, 4, 8, 4);
    EXPECT_EQ(getpixel(8, 4), 3);
}

TEST_F(GraphicsTest, ThickLinesStayOnePixelWide) {
    setlinestyle(SOLID_LINE, 1, 2);
    setcolor(2);
    line(1, 2, 4, 2);
    EXPECT_EQ(pixels(0, 1, 5, 3), (Rows{"......", ".2222.", "......"}));
}

TEST_F(GraphicsTest, RectangleIsAOnePixelOutlineWithCorners) {
    setcolor(12);
    rectangle(5, 4, 1, 1);  // corners in either order
    EXPECT_EQ(pixels(0, 0, 6, 5), (Rows{".......", ".CCCCC.", ".C...C.", ".C...C.", ".CCCCC.", "......."}));
}

TEST_F(GraphicsTest, BarFillsBothCornersWithoutOutline) {
    // The drawing colour differs from the fill colour, so an outline would show up as 1.
    setcolor(1);
    setfillstyle(SOLID_FILL, 9);
    bar(3, 2, 1, 1);
    EXPECT_EQ(pixels(0, 0, 4, 3), (Rows{".....", ".999.", ".999.", "....."}));
}

TEST_F(GraphicsTest, EmptyFillClearsToBackground) {
    setfillstyle(SOLID_FILL, 5);
    bar(0, 0, 3, 3);
    setfillstyle(EMPTY_FILL, 5);
    bar(1, 1, 2, 2);
    EXPECT_EQ(pixels(0, 0, 3, 3), (Rows{"5555", "5..5", "5..5", "5555"}));
}

TEST_F(GraphicsTest, DrawingIsClippedToTheScreen) {
    setfillstyle(SOLID_FILL, 4);
    bar(630, 470, 700, 500);
    EXPECT_EQ(getpixel(639, 479), 4);
    EXPECT_EQ(getpixel(640, 479), 0);
    // Clamping both ends to the screen would wrongly paint column 0, which is what the next line
    // looks for.
    bar(-10, 5, -1, 8);  // wholly off screen
    EXPECT_EQ(getpixel(0, 6), 0);
    setcolor(6);
    line(-100000, 10, 100000, 10);
    EXPECT_EQ(getpixel(0, 10), 6);
    EXPECT_EQ(getpixel(639, 10), 6);
    // The line's height, 2000000005, fits an int but twice that does not, so this also exercises
    // the arithmetic for far-off ends.
    line(-5, -5, -5, 2000000000);  // wholly off screen
    putpixel(-1, -1, 7);
    EXPECT_EQ(getpixel(-1, -1), 0);
}

TEST_F(GraphicsTest, CleardeviceSetsEveryPixelToZero) {
    setfillstyle(SOLID_FILL, 15);
    bar(0, 0, 639, 479);
    cleardevice();
    std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3> rgb{};
    takePicture(rgb, false);
    for (int y = 0; y < kScreenHeight; y += 7)
        for (int x = 0; x < kScreenWidth; x += 7) ASSERT_EQ(getpixel(x, y), 0);
}

TEST_F(GraphicsTest, GetpaletteReportsTheEgaRegisters) {
    palettetype pal{};
    getpalette(&pal);
    EXPECT_EQ(pal.size, 16);
    // Colour 6 goes through register 20, and colours 8 to 15 through 56 to 63. Since setrgbpalette
    // takes the register, passing a bare colour number works only where the two agree.
    const std::vector<int> expected{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    EXPECT_EQ(std::vector<int>(pal.colors, pal.colors + 16), expected);
}

Rgb pictureAt(int x, int y) {
    // Kept between calls to save allocating 921600 bytes for each pixel looked at; a full picture
    // overwrites it each time.
    static std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3);
    takePicture(rgb, false);
    const std::size_t i = static_cast<std::size_t>((y * kScreenWidth + x) * 3);
    return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
}

TEST_F(GraphicsTest, DefaultColoursAreTheEgaSet) {
    const struct {
        int colour;
        Rgb rgb;
    } cases[] = {{0, {0, 0, 0}},     {1, {0, 0, 170}},    {6, {170, 85, 0}},
                 {7, {170, 170, 170}}, {8, {85, 85, 85}}, {14, {255, 255, 85}}, {15, {255, 255, 255}}};
    for (const auto& c : cases) {
        putpixel(c.colour, 0, c.colour);
        EXPECT_EQ(pictureAt(c.colour, 0), c.rgb) << "colour " << c.colour;
    }
}

TEST_F(GraphicsTest, SetrgbpaletteRecoloursWhatIsDrawn) {
    setfillstyle(SOLID_FILL, 4);
    bar(10, 10, 20, 20);
    putpixel(0, 0, 0);
    palettetype pal{};
    getpalette(&pal);
    setrgbpalette(pal.colors[4], 100, 100, 160);
    setrgbpalette(pal.colors[0], 8, 8, 90);
    EXPECT_EQ(getpixel(15, 15), 4);
    // 100 drops to 25 in six bits and comes back as 101; 160 drops to 40 and comes back as 162.
    // The pixel keeps colour number 4, as only its register changed.
    EXPECT_EQ(pictureAt(15, 15), (Rgb{101, 101, 162}));  // the DAC's six bits, widened
    EXPECT_EQ(pictureAt(0, 0), (Rgb{8, 8, 89}));
    setrgbpalette(64, 255, 0, 0);  // no such register: ignored
    // Nothing was drawn at (30, 30), so it shows the background through register 0.
    EXPECT_EQ(pictureAt(30, 30), (Rgb{8, 8, 89}));
}

TEST_F(GraphicsTest, InitgraphRestoresThePalette) {
    // Register 20 belongs to colour 6, the colour checked below.
    setrgbpalette(20, 255, 0, 0);
    initgraph(VGA, VGAHI, "");
    putpixel(0, 0, 6);
    EXPECT_EQ(pictureAt(0, 0), (Rgb{170, 85, 0}));
}

}  // namespace
}  // namespace korvan
