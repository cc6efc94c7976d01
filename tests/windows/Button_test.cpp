/*
 * Checks a Button by the pixels it leaves on the screen, by its hit test and by the time a click
 * takes. Most tests fill the screen with a known colour, draw the button with add(), move the
 * pointer and then count colours in small rectangles. Exact counts catch a line that is one pixel
 * too long as well as one that is missing. Two further tests compare whole screens with golden
 * pictures of the raised and the pressed look.
 */
#include "windows/Button.h"

#include "golden_fixture.h"
#include "input_script_fixture.h"

namespace korvan::test {
namespace {

using ButtonTest = ToolkitTest;

TEST_F(ButtonTest, FreshButtonTakesItsDefaults)
{
    const Button b("OK", 0, 15);
    EXPECT_STREQ(b.z, "OK");
    EXPECT_EQ(b.dndep, 0);
    EXPECT_EQ(b.updep, 15);
    EXPECT_EQ(b.px, 0);
    EXPECT_EQ(b.py, 0);
    EXPECT_EQ(b.sx, 100);
    EXPECT_EQ(b.sy, 20);
    EXPECT_EQ(b.col, kFaceBehind);
    EXPECT_EQ(b.fontcol, 0);
}

TEST_F(ButtonTest, RaisedLookAtTenTen)
{
    // Colour 1 is used by neither edge, so a pixel that still holds it was left alone or took the
    // colour behind.
    fillScreen(1);
    Button b("OK", 0, 15);
    b.setLocation(10, 10);
    EXPECT_TRUE(b.add());

    // The button is 100 x 20 at (10, 10), so its outline runs to x = 110 and y = 30. The light
    // lines stop one short of that, at 109 and 29, which gives 100 and 20 pixels.
    EXPECT_EQ(count(10, 10, 109, 10, 15), 100) << "light top edge";
    EXPECT_EQ(count(10, 10, 10, 29, 15), 20) << "light left edge";
    EXPECT_EQ(getpixel(110, 10), 1);
    EXPECT_EQ(getpixel(9, 30), 1);
    // The shadow starts two pixels in: rows 12 to 30 are 19 pixels, times two columns makes 38.
    EXPECT_EQ(count(110, 12, 111, 30, 0), 38) << "two shadow columns";
    EXPECT_EQ(count(12, 30, 110, 31, 0), 99 * 2) << "two shadow rows";
    EXPECT_EQ(getpixel(111, 31), 0);
    EXPECT_EQ(getpixel(11, 30), 1);
    EXPECT_EQ(getpixel(11, 11), 1) << "face takes the colour behind the corner";
}

TEST_F(ButtonTest, CaptionCentredAndJustificationRestored)
{
    fillScreen(7);
    Button b("OK", 0, 15);
    b.setLocation(10, 10);
    b.add();
    const std::vector<int> caption = pixels(11, 11, 109, 29);

    // Draws the expected caption by hand over the same face and compares. The centre is (10 + 50,
    // 10 + 10 + 1) = (60, 21).
    setfillstyle(SOLID_FILL, 7);
    bar(11, 11, 109, 29);
    setcolor(0);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    outtextxy(60, 21, "OK");
    settextjustify(LEFT_TEXT, TOP_TEXT);
    EXPECT_EQ(caption, pixels(11, 11, 109, 29));
    EXPECT_GT(count(11, 11, 109, 29, 0), 10);

    b.text(0);  // leaves left and top justification behind it
    setcolor(14);
    outtextxy(300, 300, "A");
    // The reference has its top left corner at (300, 300). If text() had left centred
    // justification behind, the letter would be shifted and the pictures would differ.
    EXPECT_EQ(pixels(300, 300, 307, 307), reference(300, 300, "A", 14, 7, 8, 8));
}

TEST_F(ButtonTest, FaceColourRule)
{
    fillScreen(1);
    Button behind("", 0, 15);
    behind.setLocation(50, 50);
    behind.add();
    Button grey("", 0, 15);
    grey.setLocation(50, 100);
    grey.setColor(7);
    grey.add();
    // Inside the outline of a 100 x 20 button lie 99 x 19 pixels. The first button had no colour
    // set and shows the screen's 1; the second shows its own 7.
    EXPECT_EQ(count(51, 51, 149, 69, 1), 99 * 19);
    EXPECT_EQ(count(51, 101, 149, 119, 7), 99 * 19);
}

TEST_F(ButtonTest, HitTestIsStrictOnEveryEdge)
{
    Button b("", 0, 15);
    b.setLocation(10, 10);
    const struct {
        int x, y;
        bool hit;
    } cases[] = {
        {11, 11, true},   {109, 29, true},  {60, 20, true},
        {10, 20, false},  {110, 20, false}, {60, 10, false}, {60, 30, false},
        {111, 20, false}, {9, 9, false},    {-5, 20, false},
    };
    // A hit needs 10 < x < 110 and 10 < y < 30, so points on the outline miss.
    for (const auto& c : cases) {
        pointAt(c.x, c.y);
        EXPECT_EQ(b.hit(), c.hit) << "(" << c.x << ", " << c.y << ")";
    }
    Button empty("", 0, 15);
    empty.setSize(0, 0);
    pointAt(0, 0);
    // At size 0 x 0 no point lies strictly inside, not even the button's own corner.
    EXPECT_FALSE(empty.hit());
}

TEST_F(ButtonTest, ClickShowsPressedThenRaisedForTwoHundredMsEach)
{
    Button b("GO", 0, 15);
    b.setLocation(100, 100);
    b.setColor(7);
    b.add();
    showmouse();
    pointAt(150, 110);

    // Probes at the corner, on the right edge and in the outer shadow column differ between the
    // pressed and the raised look.
    struct Sample {
        int corner, lightRight, outerShadow;
        bool pointerVisible;
    };
    std::vector<Sample> samples;
    auto sample = [&] {
        samples.push_back({getpixel(100, 100), getpixel(200, 110), getpixel(201, 110), pointerState().visible()});
    };
    // The click lasts 400 ms in two halves, so 100 and 300 fall in the middle of the pressed and
    // of the raised phase.
    input.at(100, sample);
    input.at(300, sample);

    const std::int64_t start = nowMs();
    EXPECT_TRUE(b.clicked());
    EXPECT_EQ(nowMs() - start, 400);
    ASSERT_EQ(samples.size(), 2u);
    // Pressed: dark edge at the corner, light edge at the right, outer shadow painted over.
    EXPECT_EQ(samples[0].corner, 0);
    EXPECT_EQ(samples[0].lightRight, 15);
    EXPECT_EQ(samples[0].outerShadow, 7);
    EXPECT_FALSE(samples[0].pointerVisible);
    // Raised again.
    EXPECT_EQ(samples[1].corner, 15);
    EXPECT_EQ(samples[1].lightRight, 0);
    EXPECT_EQ(samples[1].outerShadow, 0);
    EXPECT_FALSE(samples[1].pointerVisible);
    EXPECT_TRUE(pointerState().visible());
}

TEST_F(ButtonTest, MissDrawsNothingAndTakesNoTime)
{
    Button b("GO", 0, 15);
    b.setLocation(100, 100);
    b.setColor(7);
    b.add();
    const std::vector<int> before = pixels(90, 90, 210, 130);
    // The left edge itself, x = 100, which the strict hit test does not count.
    pointAt(100, 110);
    const std::int64_t start = nowMs();
    EXPECT_FALSE(b.clicked());
    EXPECT_EQ(nowMs(), start);
    EXPECT_EQ(pixels(90, 90, 210, 130), before);
}

TEST_F(ButtonTest, HoverRecoloursOnlyTheCaption)
{
    fillScreen(7);
    Button b("Help", 0, 15);
    b.setLocation(100, 100);
    b.add();
    // The caption's size in pixels is measured once and compared after each change of colour, so a
    // lost or doubled pixel would show up.
    const int captionPixels = count(101, 101, 199, 119, 0);
    ASSERT_GT(captionPixels, 10);

    pointAt(150, 110);
    b.mouse(0, 8);
    b.mouse(0, 8);
    EXPECT_EQ(count(101, 101, 199, 119, 0), captionPixels);
    pointAt(300, 300);
    // With the pointer away the second colour applies, and no pixel of the first may remain.
    b.mouse(0, 8);
    EXPECT_EQ(count(101, 101, 199, 119, 8), captionPixels);
    EXPECT_EQ(count(101, 101, 199, 119, 0), 0);
    EXPECT_EQ(getpixel(100, 100), 15) << "outline untouched";
}

TEST_F(ButtonTest, HoverCaptionComesBackAfterOtherDrawingCoversIt)
{
    fillScreen(7);
    Button b("Help", 0, 15);
    b.setLocation(100, 100);
    b.add();
    pointAt(150, 110);
    b.mouse(0, 8);
    const auto drawn = pixels(101, 101, 199, 119);

    setfillstyle(SOLID_FILL, 7);
    bar(101, 101, 199, 119);
    // Pointer and colours are the same as in the call before, yet the caption must be drawn again;
    // skipping the work because nothing changed would leave the face blank.
    b.mouse(0, 8);
    EXPECT_EQ(pixels(101, 101, 199, 119), drawn);
}

TEST_F(ButtonTest, RepeatedHoverLeavesTheGraphicsStateOfADrawnCaption)
{
    fillScreen(7);
    Button b("Help", 0, 15);
    b.setLocation(100, 100);
    b.add();
    pointAt(150, 110);
    b.mouse(4, 8);
    // Upsets colour and justification between two identical hover calls; the second must set both
    // again.
    setcolor(2);
    settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    b.mouse(4, 8);
    EXPECT_EQ(getcolor(), 4);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    const auto before = pixels(0, 0, 100, 40);
    outtextxy(0, 0, "X");
    // With right and bottom justification the letter would fall left of and above (0, 0), off the
    // screen. The next check rules out that both counts are equal merely because nothing was
    // drawn.
    EXPECT_EQ(count(0, 0, 7, 7, 4), count(0, 0, 100, 40, 4)) << "left and top justification again";
    EXPECT_NE(pixels(0, 0, 100, 40), before);
}

class ButtonPictureTest : public ToolkitTest {
protected:
    // Draws one button on the grey screen and one on a blue bar, through cbutton() for the pressed
    // look or add() for the raised one. Neither has a face colour set, so the pictures also cover
    // the face taken from behind.
    void drawButtons(bool pressed)
    {
        fillScreen(7);
        setfillstyle(SOLID_FILL, 1);
        bar(300, 80, 560, 200);
        Button onGrey("Button", 0, 15);
        onGrey.setLocation(100, 100);
        Button onBlue("Help", 8, 15);
        onBlue.setLocation(340, 120);
        onBlue.setFontColor(14);
        for (Button* b : {&onGrey, &onBlue})
            pressed ? b->cbutton() : static_cast<int>(b->add());
    }
};

TEST_F(ButtonPictureTest, Raised)
{
    drawButtons(false);
    expectScreenMatchesGolden("button_raised");
}

TEST_F(ButtonPictureTest, Pressed)
{
    drawButtons(true);
    expectScreenMatchesGolden("button_pressed");
}

}  // namespace
}  // namespace korvan::test
