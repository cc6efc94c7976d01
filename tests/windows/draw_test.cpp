/*
 * Checks the drawing helpers: palette changes, formatted text, and the time and date lines.
 * Palette effects do not alter the stored colour numbers, so they are read back from a finished
 * picture through shownColours. The text helpers return the string they drew, which lets content
 * and pixels be checked separately.
 */
#include "windows/draw.h"

#include <array>
#include <cstring>
#include <string>

#include "input_script_fixture.h"
#include "platform/Framebuffer.h"

namespace korvan::test {
namespace {

using DrawTest = ToolkitTest;

// Draws one pixel of each colour at the left of row 0, so column c of the picture gives the shade
// of entry c. What was in those 16 pixels is overwritten.
std::array<Rgb, 16> shownColours()
{
    std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3);
    for (int c = 0; c < 16; ++c)
        putpixel(c, 0, c);
    takePicture(rgb, false);
    std::array<Rgb, 16> out{};
    for (int c = 0; c < 16; ++c)
        out[c] = Rgb{rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2]};
    return out;
}

TEST_F(DrawTest, NewcolorNeverTouchesTheFrameColours)
{
    const auto before = shownColours();
    // These entries return their number like any other, but their shade stays as it was, even for
    // black and magenta.
    for (int entry : {7, 8, 15}) {
        EXPECT_EQ(newcolor(entry, 0, 0, 0), entry);
        EXPECT_EQ(newcolor(entry, 255, 0, 255), entry);
    }
    EXPECT_EQ(shownColours(), before);
}

TEST_F(DrawTest, NewcolorChangesOnlyItsEntryAndReturnsIt)
{
    const auto before = shownColours();
    EXPECT_EQ(newcolor(4, 100, 100, 160), 4);
    const auto after = shownColours();
    for (int c = 0; c < 16; ++c) {
        if (c == 4)
            EXPECT_NE(after[c], before[c]);
        else
            EXPECT_EQ(after[c], before[c]) << "entry " << c;
    }
    EXPECT_GT(after[4].b, after[4].r);  // a bluish grey
}

TEST_F(DrawTest, NewcolorRecoloursWhatIsAlreadyDrawnWithoutRedrawing)
{
    cleardevice();
    newcolor(0, 8, 8, 90);
    const Rgb darkBlue = shownColours()[0];
    EXPECT_EQ(darkBlue.r, darkBlue.g);
    EXPECT_GT(darkBlue.b, 60);
    EXPECT_LT(darkBlue.r, 16);

    newcolor(0, 0, 0, 0);
    EXPECT_EQ(shownColours()[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(getpixel(320, 240), 0);
    // Row 0 is left out because shownColours has drawn its samples there.
    EXPECT_EQ(count(0, 1, getmaxx(), getmaxy(), 0), kScreenWidth * (kScreenHeight - 1));
}

TEST_F(DrawTest, NewcolorOutsideThePaletteChangesNothing)
{
    const auto before = shownColours();
    // 16 is the first number past the palette's 0 to 15. The argument is returned unchanged even
    // then.
    EXPECT_EQ(newcolor(16, 255, 255, 255), 16);
    EXPECT_EQ(newcolor(-1, 255, 255, 255), -1);
    EXPECT_EQ(shownColours(), before);
}

TEST_F(DrawTest, TextOutDrawsTheFormattedTextAndReturnsIt)
{
    setcolor(14);
    EXPECT_STREQ(TextOut(100, 100, "%c", 'K'), "K");
    EXPECT_EQ(pixels(100, 100, 107, 107), reference(100, 100, "K", 14, 0, 8, 8));
    EXPECT_STREQ(TextOut(200, 100, "%02d:%s", 7, "ab"), "07:ab");
}

TEST_F(DrawTest, TextOutCutsAnOverlongTextAtItsLimit)
{
    const std::string huge(5000, 'w');
    // The two strings make 10000 characters, well over the limit, and the returned text is cut to
    // exactly kTextOutLimit.
    const char* text = TextOut(0, 0, "%s%s", huge.c_str(), huge.c_str());
    EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(kTextOutLimit));
    EXPECT_STREQ(TextOut(0, 0, "%c", '\0'), "");
}

TEST_F(DrawTest, TimeAndDateAreZeroPaddedDayFirst)
{
    std::tm t{};
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    t.tm_mday = 3;
    // tm_mon counts from 0, so 3 has to appear as 04 in the date.
    t.tm_mon = 3;  // April
    t.tm_year = 2026 - 1900;
    setcolor(15);
    EXPECT_STREQ(getTime(10, 10, t), "09:05:07");
    EXPECT_EQ(pixels(10, 10, 73, 17), reference(10, 10, "09:05:07", 15, 0, 64, 8));
    EXPECT_STREQ(getDate(10, 30, t), "03:04:2026");
    // Without a time argument the digits are not predictable, so only the length of hh:mm:ss is
    // checked.
    EXPECT_EQ(std::strlen(getTime(0, 0)), 8u);
}

}  // namespace
}  // namespace korvan::test
