/*
 * Draws text on the virtual screen and reads it back with getpixel, either as exact rows of
 * colours or as the smallest box around the ink. Bitmap text is held to exact pixels, since each
 * character has an 8 x 8 cell; stroked text is mostly compared with itself at another size or
 * direction, within a rounding margin. Style and justification are set before measuring or
 * drawing, as both depend on them.
 */
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/Framebuffer.h"
#include "platform/font8x8.h"
#include "platform/graphics.h"
#include "platform_fixture.h"

namespace korvan {
namespace {

using Rows = std::vector<std::string>;

const std::uint8_t* glyph(unsigned char code) { return kFont8x8[code]; }

class TextTest : public PlatformTest {
protected:
    struct Box {
        // Starts inside out, so the first inked pixel replaces all four edges; a blank screen
        // gives back exactly these values. The edges are inclusive, so a width is right - left +
        // 1.
        int left = 9999, top = 9999, right = -1, bottom = -1;
        bool operator==(const Box&) const = default;
    };
    // The smallest rectangle around every non-zero pixel.
    static Box inked() {
        Box box;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                if (getpixel(x, y)) {
                    box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
                }
        return box;
    }
    static Rows screenRows() { return pixels(0, 0, kScreenWidth - 1, kScreenHeight - 1); }
};

TEST_F(TextTest, BuiltInGlyphIsDrawnAtTheReferencePoint) {
    setcolor(14);
    outtextxy(20, 30, "A");
    EXPECT_EQ(pixels(20, 30, 27, 37),
              (Rows{"..EEE...", ".EE.EE..", "EE...EE.", "EE...EE.", "EEEEEEE.", "EE...EE.", "EE...EE.", "........"}));
    // The glyph's last column and last row are blank, so the ink stops at 26 and 36 although the
    // cell reaches 27 and 37.
    EXPECT_EQ(inked(), (Box{20, 30, 26, 36}));
}

TEST_F(TextTest, BuiltInSizesScaleEachPixel) {
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 3);
    EXPECT_EQ(textwidth("ab"), 48);
    EXPECT_EQ(textheight("ab"), 24);
    outtextxy(0, 0, "-");  // '-' is row 3, columns 1-6
    // Each pixel becomes a 3 x 3 block: columns 1 to 6 cover x 3 to 6 * 3 + 2 = 20, and row 3
    // covers y 9 to 11.
    EXPECT_EQ(inked(), (Box{3, 9, 20, 11}));
}

TEST_F(TextTest, EveryCodeHasItsOwnGlyph) {
    for (int c = 1; c < 256; ++c) {
        if (c == ' ' || c == 255) continue;
        const bool blank = std::all_of(kFont8x8[c], kFont8x8[c] + 8, [](auto row) { return row == 0; });
        EXPECT_FALSE(blank) << "code " << c;
    }
    EXPECT_NE(std::vector<std::uint8_t>(glyph('O'), glyph('O') + 8),
              std::vector<std::uint8_t>(glyph('0'), glyph('0') + 8));
}

TEST_F(TextTest, CentredCaptionOfAButton) {
    // A 100 x 20 button at (10, 10) centres its caption on (60, 21).
    settextjustify(CENTER_TEXT, 1);
    outtextxy(60, 21, "OK");
    const Box box = inked();
    // The caption is 16 x 8 pixels, so its cell starts half of that before the point. The right
    // and bottom checks are upper limits, because a glyph may leave its last column or row blank.
    EXPECT_EQ(box.left, 60 - 8);
    EXPECT_EQ(box.top, 21 - 4);
    EXPECT_LE(box.right, 60 + 7);
    EXPECT_LE(box.bottom, 21 + 3);
}

TEST_F(TextTest, RightAndBottomJustificationEndBeforeThePoint) {
    settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    outtextxy(100, 50, "\xDB");  // the full block fills its cell
    EXPECT_EQ(inked(), (Box{92, 42, 99, 49}));
}

TEST_F(TextTest, VerticalTextIsTurnedCounterClockwiseAndReadsUpward) {
    settextstyle(DEFAULT_FONT, VERT_DIR, 1);
    outtextxy(620, 70, "AL");
    // The box's top-left corner is the reference point; "A" is the lower cell.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            // Bit 7 is the leftmost column. Turning sends the row to x and the column to y counted
            // from the bottom: column 0 of A lands on y 85 and its column 7 on 78, then L goes on
            // from 77 up to 70.
            const bool set = glyph('A')[row] & (0x80 >> col);
            ASSERT_EQ(getpixel(620 + row, 70 + 15 - col) != 0, set) << row << "," << col;
            const bool setL = glyph('L')[row] & (0x80 >> col);
            ASSERT_EQ(getpixel(620 + row, 70 + 7 - col) != 0, setL) << row << "," << col;
        }
}

TEST_F(TextTest, FontsThatCannotBeUsedFallBackToTheBuiltInFontAtSize1) {
    outtextxy(10, 10, "Tel 42");
    const Rows expected = screenRows();
    const struct {
        const char* name;
        int font, size;
        std::vector<std::filesystem::path> path;
    } cases[] = {
        {"font 11", 11, 4, {"/usr/share/hershey-fonts"}},
        {"negative font", -1, 3, {"/usr/share/hershey-fonts"}},
        {"font file missing", TRIPLEX_FONT, 6, {"/nonexistent"}},
    };
    for (const auto& c : cases) {
        setFontSearchPath(c.path);
        cleardevice();
        settextstyle(c.font, HORIZ_DIR, c.size);
        // Six characters of 8 pixels: the size asked for is dropped together with the font.
        EXPECT_EQ(textwidth("Tel 42"), 48) << c.name;
        outtextxy(10, 10, "Tel 42");
        EXPECT_EQ(screenRows(), expected) << c.name;
    }
    // TearDown leaves the search path alone, so /nonexistent must be replaced here for the
    // stroked-font tests that follow.
    setFontSearchPath({".", "/usr/share/hershey-fonts"});
}

TEST_F(TextTest, BuiltInFontHasNoUserSize) {
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    setusercharsize(3, 1, 3, 1);
    // Back to 8 pixels a character, neither the 16 of size 2 nor the 24 of the user's factor 3.
    EXPECT_EQ(textwidth("ab"), 16);
    EXPECT_EQ(textheight("ab"), 8);
}

TEST_F(TextTest, TriplexCapitalsAtTheNormalSize) {
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
    EXPECT_EQ(textheight("H"), 23);
    outtextxy(100, 100, "H");
    const Box box = inked();
    EXPECT_EQ(box.top, 100);
    // The strokes include both end rows, 100 and 100 + 23, so the ink is one row taller than
    // textheight.
    EXPECT_EQ(box.bottom, 123);
    EXPECT_GE(box.left, 100);
}

TEST_F(TextTest, StrokedSizesFollowTheBgiScale) {
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 4);
    const double normal = textwidth("TESSALINE");
    const struct {
        int size;
        double factor;
    } cases[] = {{1, 3.0 / 5}, {2, 2.0 / 3}, {3, 3.0 / 4}, {5, 4.0 / 3}, {6, 5.0 / 3}, {8, 5.0 / 2}, {10, 4.0}};
    for (const auto& c : cases) {
        settextstyle(TRIPLEX_FONT, HORIZ_DIR, c.size);
        // Rounding can cost a pixel in this width, and a pixel lost in the normal width is
        // multiplied by the factor.
        EXPECT_NEAR(textwidth("TESSALINE"), normal * c.factor, 1.0 + c.factor) << "size " << c.size;
    }
}

TEST_F(TextTest, BannerFitsTheScreen) {
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 6);
    EXPECT_LE(95 + textwidth(" COMPUTERISED"), 600);
    outtextxy(95, 50, " COMPUTERISED");
    outtextxy(97, 110, "TESSALINE");
    EXPECT_LE(inked().right, 600);
    EXPECT_LT(inked().bottom, 160);
}

TEST_F(TextTest, UserSizeScalesTheNormalSize) {
    settextstyle(COMPLEX_FONT, HORIZ_DIR, 4);
    const int width = textwidth("MOUSE DRIVER NOT LOADED");
    const int height = textheight("M");
    settextstyle(COMPLEX_FONT, HORIZ_DIR, 6);
    setusercharsize(1, 2, 2, 1);
    // The factors apply to size 4, not to the size 6 selected just before.
    EXPECT_NEAR(textwidth("MOUSE DRIVER NOT LOADED"), width / 2.0, 1.0);
    EXPECT_NEAR(textheight("M"), height * 2.0, 1.0);
    setusercharsize(1, 0, 2, 1);  // no such size: ignored
    EXPECT_NEAR(textheight("M"), height * 2.0, 1.0);
}

TEST_F(TextTest, CentredStrokedTextIsCentredOnThePoint) {
    settextstyle(COMPLEX_FONT, HORIZ_DIR, 5);
    settextjustify(CENTER_TEXT, 1);
    outtextxy(320, 240, "QUINTARA");
    const Box box = inked();
    EXPECT_NEAR((box.left + box.right) / 2.0, 320, 4);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 240, 4);
}

TEST_F(TextTest, VerticalStrokedTextIsTheHorizontalTurned) {
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 2);
    outtextxy(100, 100, "Vert");
    const Box flat = inked();
    cleardevice();
    settextstyle(TRIPLEX_FONT, VERT_DIR, 2);
    outtextxy(100, 100, "Vert");
    const Box turned = inked();
    // A quarter turn swaps width and height; only these extents are compared here, not the
    // direction of reading.
    EXPECT_EQ(turned.right - turned.left, flat.bottom - flat.top);
    EXPECT_EQ(turned.bottom - turned.top, flat.right - flat.left);
}

}  // namespace
}  // namespace korvan
