/*
 * Checks that a CheckBox draws its box and label, reacts to clicks strictly inside the box, and
 * flips its tick and its state together. The fixture puts the box at (50, 50) on a grey screen,
 * and the tests count pixels after add() and clicked().
 */
#include "windows/CheckBox.h"

#include "input_script_fixture.h"

namespace korvan::test {
namespace {

// "Select all" at (50, 50) on a light grey screen.
class CheckBoxTest : public ToolkitTest {
protected:
    CheckBox box{"Select all"};

    void SetUp() override
    {
        ToolkitTest::SetUp();
        fillScreen(7);
        box.setLocation(50, 50);
        showmouse();
    }

    // The tick is looked for in a 3 x 3 block, so nine pixels of one colour mean fully drawn or
    // fully absent.
    static int tickPixels(int colour) { return count(53, 53, 55, 55, colour); }
};

TEST_F(CheckBoxTest, BoxAndLabelWithoutTick)
{
    EXPECT_FALSE(box.isSelected());
    box.selec = true;  // add never draws the tick, whatever the state
    EXPECT_EQ(box.add(), 1);
    // The box is 9 x 9: its outline has 4 x 9 - 4 = 32 pixels and its inside 7 x 7 = 49.
    EXPECT_EQ(count(50, 50, 58, 58, 0), 32) << "black outline";
    EXPECT_EQ(count(51, 51, 57, 57, 15), 49) << "white inside, no tick";
    EXPECT_EQ(count(59, 48, 61, 62, 0), 0);
    EXPECT_EQ(pixels(62, 51, 141, 58), reference(62, 51, "Select all", 0, 7, 80, 8)) << "label at (px+12, py+1)";
}

TEST_F(CheckBoxTest, ClickAreaIsTheInsideOfTheBox)
{
    box.add();
    const struct {
        const char* name;
        int x, y;
        bool inside;
    } cases[] = {
        {"top-left inside", 51, 51, true}, {"bottom-right inside", 57, 57, true},
        {"left outline", 50, 54, false},   {"right outline", 58, 54, false},
        {"top outline", 54, 50, false},    {"bottom outline", 54, 58, false},
        {"label", 70, 54, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box.selec = false;
        pointAt(c.x, c.y);
        EXPECT_EQ(box.clicked(), c.inside ? 1 : 0);
        EXPECT_EQ(box.isSelected(), c.inside);
        if (c.inside)
            box.clicked();  // untick again
        // White in either case: a hit was unticked by the second click, and a miss must not have
        // drawn anything.
        EXPECT_EQ(tickPixels(15), 9);
    }
}

TEST_F(CheckBoxTest, ClicksToggleTheTick)
{
    box.add();
    pointAt(54, 54);
    const std::int64_t start = nowMs();
    EXPECT_EQ(box.clicked(), 1);
    // A click takes 50 ms on the test's clock.
    EXPECT_EQ(nowMs() - start, 50);
    EXPECT_TRUE(box.isSelected());
    EXPECT_EQ(tickPixels(0), 9);
    EXPECT_EQ(count(51, 51, 57, 57, 15), 49 - 9);
    EXPECT_TRUE(pointerState().visible());

    EXPECT_EQ(box.clicked(), 1);
    EXPECT_FALSE(box.isSelected());
    EXPECT_EQ(count(51, 51, 57, 57, 15), 49);
}

}  // namespace
}  // namespace korvan::test
