/*
 * Checks how a window is drawn and how its corner buttons respond. creat stores the title, mode
 * and button colours and presets the full screen; the setters then change place and colours, and
 * Showwindow draws the result and makes the corner buttons. close compares the current point with
 * those buttons and returns a code, or 0 when none is hit. The mode decides which buttons exist: 0
 * has close alone, 1 adds minimise and a greyed maximise, 2 a live maximise.
 */
#include "windows/Window.h"

#include "golden_fixture.h"
#include "input_script_fixture.h"

namespace korvan::test {
namespace {

class WindowTest : public ToolkitTest {
protected:
    // 300 x 200 at (100, 50): close button at (381, 56), maximise (364, 56), minimise (349, 56).
    void build(Window& w, int mode, int bcol = 4, int btext = 0)
    {
        // creat goes first because it resets position, size and colours to its defaults; called
        // later, it would undo the setters.
        w.creat("Test", mode, bcol, btext, 0, 15);
        w.setLocation(100, 50);
        w.setSize(300, 200);
        w.setBkColor(2);
        w.setColor(9);
        w.setFontColor(14);
        w.Showwindow();
    }

    static Rgb shown(int x, int y)
    {
        std::vector<std::uint8_t> rgb(kScreenWidth * kScreenHeight * 3);
        takePicture(rgb, false);
        // The picture holds three bytes per pixel, row by row, so pixel (300, 10) starts at byte 3
        // * (10 * kScreenWidth + 300).
        const std::size_t k = 3 * (static_cast<std::size_t>(y) * kScreenWidth + x);
        return Rgb{rgb[k], rgb[k + 1], rgb[k + 2]};
    }
};

TEST_F(WindowTest, CreatStoresItsArgumentsAndIsFullScreen)
{
    mywin w;
    EXPECT_EQ(w.creat("Tessaline", 1, 4, 0, 0, 15), 1);
    EXPECT_STREQ(w.ch, "Tessaline");
    EXPECT_EQ(w.bt, 1);
    EXPECT_EQ(w.bcol, 4);
    EXPECT_EQ(w.btext, 0);
    EXPECT_EQ(w.upbut, 0);
    EXPECT_EQ(w.dnbut, 15);
    EXPECT_EQ(w.px, 0);
    EXPECT_EQ(w.py, 0);
    EXPECT_EQ(w.sx, 639);
    EXPECT_EQ(w.sy, 479);
    EXPECT_EQ(w.bkg, 0);
    EXPECT_EQ(w.col, 4);
    EXPECT_EQ(w.fontcol, 0);
}

TEST_F(WindowTest, WindowWithoutSettersCoversTheScreen)
{
    mywin w;
    w.creat("Tessaline", 0, 4, 0, 0, 15);
    w.Showwindow();
    EXPECT_EQ(getpixel(0, 0), 15);
    EXPECT_EQ(getpixel(639, 479), 15);
    EXPECT_EQ(getpixel(1, 1), 7);
    EXPECT_EQ(getpixel(2, 2), 8);
    EXPECT_EQ(getpixel(300, 10), 4) << "caption bar";
    // Three frame pixels on each side leave x = 3 to 636. From the top come 3 frame rows, 22 of
    // caption bar and 3 of separator, so the client area starts at y = 28.
    EXPECT_EQ(count(3, 28, 636, 476, 0), 634 * 449) << "black client area";
    EXPECT_GT(count(8, 10, 80, 17, 0), 20) << "black caption on the bar";
    // getpixel gives only the colour number; the shade it stands for has to be read from the
    // finished picture.
    const Rgb bar = shown(300, 10);
    EXPECT_EQ(bar.r, bar.g);
    EXPECT_GT(bar.b, bar.r + 40) << "colour 4 is a bluish grey";
    EXPECT_GT(bar.r, 80);
}

TEST_F(WindowTest, FrameCaptionSeparatorAndClientArea)
{
    mywin w;
    build(w, 0);
    // Down through the middle of the caption bar's empty part, and across the client area.
    std::vector<int> column;
    // x = 250 lies between the caption text, which ends at 139, and the close button at 381. The
    // column has 3 + 22 + 3 + 170 + 3 = 201 pixels, y = 50 to 250 inclusive.
    for (int y = 50; y <= 250; ++y)
        column.push_back(getpixel(250, y));
    std::vector<int> expected = {15, 7, 8};
    expected.insert(expected.end(), 22, 9);
    expected.insert(expected.end(), {15, 7, 8});
    expected.insert(expected.end(), 170, 2);
    expected.insert(expected.end(), {8, 7, 15});
    EXPECT_EQ(column, expected);

    std::vector<int> row;
    // At y = 150 the row crosses the client area: 3 + 295 + 3 = 301 pixels.
    for (int x = 100; x <= 400; ++x)
        row.push_back(getpixel(x, 150));
    expected = {15, 7, 8};
    expected.insert(expected.end(), 295, 2);
    expected.insert(expected.end(), {8, 7, 15});
    EXPECT_EQ(row, expected);

    EXPECT_EQ(pixels(108, 60, 139, 67), reference(108, 60, "Test", 14, 9, 32, 8)) << "caption at (px+8, py+10)";
}

TEST_F(WindowTest, CornerButtonsByMode)
{
    // The last field is the colour of the maximise glyph, with -1 for no such button. A greyed
    // glyph is 7, but 8 on buttons that are themselves 7, where it would not show; a live one
    // takes the button text colour.
    const struct {
        const char* name;
        int mode, bcol, btext, glyph;
    } cases[] = {
        {"close only", 0, 4, 0, -1},
        {"greyed maximise", 1, 4, 0, 7},
        {"greyed maximise on grey buttons", 1, 7, 0, 8},
        {"live maximise", 2, 7, 14, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cleardevice();
        mywin w;
        build(w, c.mode, c.bcol, c.btext);
        // The checks below go through the button, so the test has to stop here if there is none.
        ASSERT_TRUE(w.clo);
        EXPECT_STREQ(w.clo->z, "x");
        // The close button's left edge is px + sx - 19, here 100 + 300 - 19 = 381, and its top is
        // py + 6.
        EXPECT_EQ(w.clo->px, 381);
        EXPECT_EQ(w.clo->py, 56);
        EXPECT_EQ(w.clo->sx, 13);
        EXPECT_EQ(w.clo->sy, 13);
        EXPECT_EQ(w.clo->col, c.bcol);
        EXPECT_EQ(w.clo->fontcol, c.btext);
        EXPECT_EQ(w.clo->dndep, 0);
        EXPECT_EQ(w.clo->updep, 15);
        EXPECT_EQ(getpixel(381, 56), 15);
        if (c.glyph < 0) {
            EXPECT_FALSE(w.max);
            EXPECT_FALSE(w.min);
            EXPECT_EQ(getpixel(364, 56), 9) << "nothing but the caption bar";
            continue;
        }
        ASSERT_TRUE(w.max && w.min);
        EXPECT_EQ(w.max->px, 364);
        EXPECT_EQ(w.min->px, 349);
        EXPECT_STREQ(w.min->z, "_");
        EXPECT_STREQ(w.max->z, "");
        // The 8 x 8 glyph box with its doubled top edge.
        EXPECT_EQ(count(367, 59, 374, 60, c.glyph), 16);
        EXPECT_EQ(count(367, 61, 367, 66, c.glyph), 6);
        EXPECT_EQ(count(374, 61, 374, 66, c.glyph), 6);
        EXPECT_EQ(count(367, 66, 374, 66, c.glyph), 8);
        EXPECT_EQ(getpixel(370, 63), c.bcol);
    }
}

TEST_F(WindowTest, ShowingAgainReplacesTheCornerButtons)
{
    mywin w;
    build(w, 2);
    // Changing the mode on a window already shown must also drop the maximise and minimise buttons
    // left from mode 2, or close would still find them.
    w.bt = 0;
    w.setLocation(20, 20);
    w.Showwindow();
    ASSERT_TRUE(w.clo);
    EXPECT_EQ(w.clo->px, 20 + 300 - 19);
    EXPECT_FALSE(w.max);
    EXPECT_FALSE(w.min);
}

TEST_F(WindowTest, CloseTestsTheCornerButtons)
{
    // The last column is the time the call takes on the test clock. A hit costs 400 ms, or 600 for
    // the live maximise, and a miss returns without waiting.
    const struct {
        const char* name;
        int mode, x, y, result, ms;
    } cases[] = {
        {"close button", 0, 387, 62, WD_CLOSE, 400},
        {"close button, mode 2", 2, 387, 62, WD_CLOSE, 400},
        {"minimise", 1, 355, 62, WD_MIN, 400},
        {"greyed maximise", 1, 370, 62, 0, 0},
        {"live maximise", 2, 370, 62, WD_MAX, 600},
        {"where mode 0 has no minimise", 0, 355, 62, 0, 0},
        {"on the close button's outline", 0, 381, 62, 0, 0},
        {"client area", 2, 250, 150, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mywin w;
        build(w, c.mode, 7, 14);
        pointAt(c.x, c.y);
        const std::int64_t start = nowMs();
        EXPECT_EQ(w.close(), c.result);
        EXPECT_EQ(nowMs() - start, c.ms);
    }
}

TEST_F(WindowTest, LiveMaximiseRedrawsItsGlyph)
{
    mywin w;
    build(w, 2, 7, 14);
    pointAt(370, 62);
    // Checked before the pixels, since they only say something about the redrawing if the press
    // really reached the maximise button.
    ASSERT_EQ(w.close(), WD_MAX);
    EXPECT_EQ(count(367, 59, 374, 60, 14), 16);
    EXPECT_EQ(getpixel(250, 150), 2) << "the window itself is not redrawn";
}

// The parameter is the window mode, and it is also the end of the golden picture's name, so a
// further value needs a picture of its own.
class WindowPictureTest : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(WindowPictureTest, Mode)
{
    mywin w;
    // Mode 2 is drawn with button colour 7, the other modes with 4.
    w.creat("CONTROL PANEL", GetParam(), GetParam() == 2 ? 7 : 4, 0, 0, 15);
    w.setLocation(120, 60);
    w.setSize(400, 300);
    w.setBkColor(7);
    w.Showwindow();
    expectScreenMatchesGolden("window_mode" + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowPictureTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace korvan::test
