/*
 * Checks a text that scrolls leftwards through a fixed band of 32 character cells. movdsp draws
 * one given step, while mov counts its calls and draws the next step on two successive calls out
 * of every 201. The counters mov_i, mov_z and mov_p live outside the functions and carry the
 * progress from call to call, so the tests that go through mov depend on their values at the
 * start. At step s, text position q stands in cell 56 - s + q.
 */
#include "windows/ScrollLine.h"

#include <string>

#include "input_script_fixture.h"

namespace korvan::test {
namespace {

// A slogan as the main screen scrolls it: 65 characters, then 32 spaces. The band runs
// from x = 192 to 447 (cells 24 to 55); around it the screen is green, so every pixel the
// line touches shows.
class ScrollLineTest : public ToolkitTest {
protected:
    static constexpr int kY = 205;
    const std::string slogan = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz!?#") +
                               std::string(32, ' ');

    void SetUp() override
    {
        ToolkitTest::SetUp();
        fillScreen(2);
    }

    // The colour is set before each call because shows() expects the characters in colour 4.
    void step()
    {
        setcolor(4);
        mov(kY, slogan.c_str());
    }

    static std::vector<int> cellPixels(int c) { return pixels(8 * c, kY - 2, 8 * c + 7, kY + 15); }
    // A cell as a step leaves it: black, with character ch in colour 4 at its top.
    static std::vector<int> shows(char ch)
    {
        const char text[2] = {ch, '\0'};
        // The cell is 18 rows high because the cleared strip runs from kY - 2 to kY + 15. Text
        // starts at kY, so the glyph is copied in two rows down, at index 2 * 8.
        std::vector<int> cell(8 * 18, 0);
        const std::vector<int> glyph = reference(0, 0, text, 4, 0, 8, 8);
        std::copy(glyph.begin(), glyph.end(), cell.begin() + 2 * 8);
        return cell;
    }
    // Counts pixels still in the green of SetUp; a fully untouched area gives its width times 18.
    static int untouched(int left, int right) { return count(left, kY - 2, right, kY + 15, 2); }
};

TEST_F(ScrollLineTest, FirstStepsAfterProgramStart)
{
    // Calls 200 and 201 draw steps 1 and 2, and calls 401 and 402 draw steps 3 and 4.
    for (int call = 1; call <= 199; ++call)
        step();
    EXPECT_EQ(nowMs(), 199) << "1 ms a call";
    EXPECT_EQ(untouched(0, getmaxx()), kScreenWidth * 18) << "the first 199 calls draw nothing";

    step();
    EXPECT_EQ(cellPixels(55), shows('A'));
    EXPECT_EQ(count(448, kY - 2, 448, kY + 15, 0), 18) << "the clearing bar reaches one column further";
    EXPECT_EQ(untouched(0, 439), 440 * 18);

    step();
    EXPECT_EQ(cellPixels(54), shows('A'));
    EXPECT_EQ(cellPixels(55), shows('B'));
    EXPECT_EQ(untouched(0, 431), 432 * 18);

    const std::vector<int> pair = pixels(0, kY - 2, getmaxx(), kY + 15);
    for (int call = 1; call <= 199; ++call)
        step();
    EXPECT_EQ(pixels(0, kY - 2, getmaxx(), kY + 15), pair) << "the next pair is 201 calls on";
    step();
    EXPECT_EQ(cellPixels(55), shows('C'));
    EXPECT_EQ(mov_z, 3);
}

TEST_F(ScrollLineTest, BandFullAtStepThirtyTwo)
{
    // At step 31 the first character is in cell 56 - 31 = 25, so the leftmost cell is reached one
    // step later.
    movdsp(31, kY, slogan.c_str());
    EXPECT_EQ(untouched(192, 199), 8 * 18) << "cell 24 still untouched at step 31";
    setcolor(4);
    movdsp(32, kY, slogan.c_str());
    for (int q = 0; q < 32; ++q)
        EXPECT_EQ(cellPixels(24 + q), shows(slogan[q])) << "position " << q;
    EXPECT_EQ(untouched(0, 191), 192 * 18);
    EXPECT_EQ(untouched(449, getmaxx()), (kScreenWidth - 449) * 18);
}

TEST_F(ScrollLineTest, LaterStepsShowLaterPositions)
{
    setcolor(4);
    movdsp(40, kY, slogan.c_str());
    // Positions 0 to 7 have left the band by step 40: position 8 is in cell 24 and position 39 in
    // cell 55.
    for (int q = 8; q < 40; ++q)
        EXPECT_EQ(cellPixels(16 + q), shows(slogan[q])) << "position " << q;
    EXPECT_EQ(untouched(0, 191), 192 * 18) << "nothing left of the band";
    // Step 97 shows positions 65 to 96, exactly the 32 spaces. The 257 columns are the 256 of the
    // band plus the extra one of the clearing bar.
    movdsp(97, kY, slogan.c_str());
    EXPECT_EQ(count(192, kY - 2, 448, kY + 15, 0), 257 * 18) << "the trailing spaces blank the band";
}

TEST_F(ScrollLineTest, StepNinetyEightDrawsNothingAndEndsThePass)
{
    setcolor(4);
    movdsp(98, kY, slogan.c_str());
    EXPECT_EQ(untouched(0, getmaxx()), kScreenWidth * 18);

    // Sets the counters as they stand just before a drawing pair, so the next two calls are steps
    // 97 and 98 without running the whole pass.
    mov_i = 200;
    mov_z = 96;
    step();  // step 97
    EXPECT_EQ(mov_z, 97);
    const std::vector<int> band = pixels(0, kY - 2, getmaxx(), kY + 15);
    step();  // step 98
    EXPECT_EQ(pixels(0, kY - 2, getmaxx(), kY + 15), band);
    EXPECT_EQ(mov_z, 0);
    EXPECT_EQ(mov_p, 0);
    EXPECT_EQ(mov_i, 1);

    // With mov_i back at 1, another 199 calls pass without drawing before step 1 comes round
    // again.
    for (int call = 1; call <= 199; ++call)
        step();
    step();
    EXPECT_EQ(cellPixels(55), shows('A')) << "step 1 of the next pass";
}

TEST_F(ScrollLineTest, APassIsFortyNinePairs)
{
    const int firstPairEnd = 201;
    // The pass has 98 steps, two to a pair, so it ends on call 49 * 201 = 9849. The loop stops one
    // call short to see step 97 still in place.
    const int lastCall = firstPairEnd + 48 * 201;
    for (int call = 1; call < lastCall; ++call)
        step();
    EXPECT_EQ(mov_z, 97);
    step();
    EXPECT_EQ(mov_z, 0);
    EXPECT_EQ(nowMs(), lastCall);
}

TEST_F(ScrollLineTest, ShortTextShowsEmptyCellsPastItsEnd)
{
    setcolor(4);
    movdsp(5, kY, "AB");
    EXPECT_EQ(cellPixels(51), shows('A'));
    EXPECT_EQ(cellPixels(52), shows('B'));
    // At step 5 positions 2 to 4 lie beyond the end of "AB"; their cells are cleared to black and
    // get no character.
    for (int c = 53; c <= 55; ++c)
        EXPECT_EQ(cellPixels(c), shows(' ')) << "cell " << c;
}

}  // namespace
}  // namespace korvan::test
