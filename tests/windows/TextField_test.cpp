/*
 * Exercises a text entry field with scripted typing, checking the stored text, the drawn cells and
 * the caret. clicked first decides whether the current point lies in the field; if not, it returns
 * 0 at once. Otherwise it takes keys until something ends the typing, returns 1 and reports
 * through its argument how it ended: 1 for Enter, 2 for Tab, 0 for a press elsewhere. The script
 * therefore has to be queued before the call, and snapshots taken during typing are scheduled in
 * it as well.
 */
#include "windows/TextField.h"

#include <cstring>
#include <string>
#include <utility>

#include "golden_fixture.h"
#include "input_script_fixture.h"
#include "platform/speaker.h"
#include "windows/draw.h"

namespace korvan::test {
namespace {

// A 4-character field at (100, 100) on a light grey screen; the pointer rests inside it.
// Cell k shows at (104 + 9k, 106); the caret at k is "_" at (103 + 9k, 107).
class TextFieldTest : public ToolkitTest {
protected:
    TextField t{4};

    void SetUp() override
    {
        ToolkitTest::SetUp();
        fillScreen(7);
        t.setLocation(100, 100);
        t.add();
        showmouse();
        // Both the pointer and the current point are placed inside the field, as clicked would
        // otherwise return without reading a key.
        pointerMoveTo(120, 110);
        pointAt(120, 110);
    }

    // Types after the field's 100 ms start-up wait, then ends with key (0 for none).
    std::pair<int, int> typeAndEnd(const std::string& keys, int endKey = KEY_ENTER)
    {
        const std::int64_t start = nowMs();
        input.type(start + 200, keys);
        if (endKey != 0)
            input.key(start + 300, endKey);
        // No ending is reported as -1, so a code that was never written shows up in the result.
        int code = -1;
        const int result = t.clicked(&code);
        return {result, code};
    }

    // Cells are 8 pixels wide at a pitch of 9. Cell 2, for example, covers x = 122 to 129.
    static std::vector<int> cell(int k) { return pixels(104 + 9 * k, 106, 111 + 9 * k, 113); }
    static std::vector<int> glyph(const char* c) { return reference(0, 0, c, 0, 15, 8, 8); }
    // The caret's square is one pixel left of and one below the cell of the same index, so the two
    // overlap and cannot be checked independently while a character is there.
    static std::vector<int> caretArea(int k) { return pixels(103 + 9 * k, 107, 110 + 9 * k, 114); }
    static std::vector<int> caret() { return reference(0, 0, "_", 0, 15, 8, 8); }
    static std::vector<int> white() { return std::vector<int>(64, 15); }
};

TEST_F(TextFieldTest, OutlineInteriorAndClickArea)
{
    // The corners are counted once: two rows of 47 and two columns of 15 between them give 124
    // pixels.
    EXPECT_EQ(count(101, 101, 147, 117, 0), 2 * 47 + 2 * 15) << "black outline to (147, 117)";
    EXPECT_EQ(count(102, 102, 146, 116, 15), 45 * 15) << "white interior";
    EXPECT_EQ(getpixel(148, 110), 7);
    EXPECT_EQ(getpixel(100, 100), 7);
    EXPECT_EQ(getpixel(149, 118), 7);

    // The clickable area runs from 101 to 147 across and from 101 to 119 down, so it reaches below
    // the outline but not beyond its sides.
    const struct {
        int x, y;
        bool hit;
    } cases[] = {
        {101, 101, true}, {147, 110, true}, {120, 119, true},  // two rows below the outline
        {100, 110, false}, {148, 110, false}, {120, 100, false}, {120, 120, false},
    };
    for (const auto& c : cases) {
        pointAt(c.x, c.y);
        EXPECT_EQ(t.hit(), c.hit) << "(" << c.x << ", " << c.y << ")";
    }
}

TEST_F(TextFieldTest, TakesFourDigitsAndIgnoresTheFifth)
{
    std::vector<int> caretAfterTyping;
    // The snapshot must fall after the digits at start + 200 and before Enter at start + 300
    // removes the caret. The plain 250 does so because the clock has not advanced before the test.
    input.at(250, [&] { caretAfterTyping = caretArea(4); });
    EXPECT_EQ(typeAndEnd("12345"), std::make_pair(1, 1));
    EXPECT_STREQ(t.getText(), "1234");
    EXPECT_EQ(t.i, 4);
    // The temporary string lives until the end of the whole expression, so its c_str() is still
    // valid inside glyph().
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(cell(k), glyph(std::string(1, static_cast<char>('1' + k)).c_str())) << "cell " << k;
    EXPECT_EQ(caretAfterTyping, caret());
    EXPECT_EQ(caretArea(4), white()) << "Enter erases the caret";
}

TEST_F(TextFieldTest, BackspaceOnAnEmptyFieldBeeps)
{
    std::vector<std::pair<std::int64_t, int>> tones;
    setSpeakerObserver([&](std::int64_t us, int hz) { tones.emplace_back(us / 1000, hz); });
    std::vector<int> caretAfter;
    // The beep lasts from 200 to 250 ms, which leaves the caret snapshot at 280 between its end
    // and the Enter at 300.
    input.key(200, KEY_BACKSPACE);
    input.at(280, [&] { caretAfter = caretArea(0); });
    EXPECT_EQ(typeAndEnd(""), std::make_pair(1, 1));
    // The observer refers to the local vector, so it is removed before the function can be left,
    // including by the ASSERT below.
    setSpeakerObserver(nullptr);
    EXPECT_STREQ(t.getText(), "");
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].second, 1000);
    EXPECT_EQ(tones[1].second, 0);
    EXPECT_EQ(tones[1].first - tones[0].first, 50);
    EXPECT_EQ(caretAfter, caret());
}

TEST_F(TextFieldTest, BackspaceRemovesTheLastCharacter)
{
    const struct {
        const char* keys;
        // In the last case the second backspace meets an empty field and must not take the index
        // below zero; the 2 then goes into cell 0.
        const char* text;
    } cases[] = {{"ab\b", "a"}, {"abc\b\bd", "ad"}, {"1\b\b2", "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // A new field starts empty but also without its place, so it has to be located and drawn
        // again.
        t = TextField(4);
        t.setLocation(100, 100);
        t.add();
        typeAndEnd(c.keys);
        EXPECT_STREQ(t.getText(), c.text);
        EXPECT_EQ(t.i, static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(cell(static_cast<int>(std::strlen(c.text))), white()) << "the removed cell is cleared";
    }
}

TEST_F(TextFieldTest, MaskedFieldShowsStarsAndKeepsTheText)
{
    t.pass();
    typeAndEnd("ab");
    EXPECT_STREQ(t.getText(), "ab");
    EXPECT_EQ(cell(0), glyph("*"));
    EXPECT_EQ(cell(1), glyph("*"));
}

TEST_F(TextFieldTest, EveryOtherCodeIsACharacter)
{
    std::vector<int> caretAfterArrow;
    input.extendedKey(200, SCAN_UP);
    input.at(250, [&] { caretAfterArrow = caretArea(0); });
    input.key(260, KEY_ESC);
    input.key(260, 200);
    input.key(260, ' ');
    input.key(300, KEY_ENTER);
    int code = -1;
    t.clicked(&code);
    EXPECT_EQ(caretAfterArrow, caret()) << "an arrow adds nothing and leaves the caret";
    // Codes 27, 200 and the space are stored as they come, 27 being \x1b and 200 being \xc8. The
    // arrow leaves no trace in the text.
    EXPECT_STREQ(t.getText(), "\x1b\xc8 ");
}

TEST_F(TextFieldTest, TheWaysTypingEnds)
{
    const struct {
        const char* name;
        std::function<void(InputScript&, std::int64_t)> end;  // from a start time
        int code;
        int stillDown;  // the button whose press ended typing, still down afterwards; -1 none
    } cases[] = {
        {"Enter", [](InputScript& s, std::int64_t t) { s.key(t + 300, KEY_ENTER); }, 1, -1},
        {"Tab", [](InputScript& s, std::int64_t t) { s.key(t + 300, KEY_TAB); }, 2, -1},
        {"left press outside", [](InputScript& s, std::int64_t t) { s.click(t + 300, 300, 300, kLeft); }, 0,
         kLeft},
        {"right press outside", [](InputScript& s, std::int64_t t) { s.click(t + 300, 300, 300, kRight); }, 0,
         kRight},
        {"press inside, then Enter",
         [](InputScript& s, std::int64_t t) {
             // Row 119 is below the outline but still inside the clickable area, so this press
             // must not end the typing.
             s.click(t + 200, 130, 119);
             s.move(t + 250, 120, 110);
             s.key(t + 300, KEY_ENTER);
         },
         1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rounds that end with a press outside leave the pointer at (300, 300); it is brought back
        // into the field for the next one.
        pointerMoveTo(120, 110);
        const std::int64_t start = nowMs();
        // Each round adds one x to the same field. Five rounds with a limit of four leave "xxxx",
        // the last x being ignored.
        input.key(start + 150, 'x');
        c.end(input, start);
        int code = -1;
        EXPECT_EQ(t.tclicked(&code), 1);
        EXPECT_EQ(code, c.code);
        // Typing ends at the very moment of the ending event, with no delay added after it.
        EXPECT_EQ(nowMs() - start, 300);
        if (c.stillDown >= 0) {
            // The button state is a bit mask, with the button's number as the bit position.
            EXPECT_TRUE(pointerState().buttons & (1 << c.stillDown)) << "the press is left for the screen";
            EXPECT_EQ(m.x, 300);
        }
        drainInput();
        EXPECT_EQ(caretArea(t.i), white());
    }
    EXPECT_STREQ(t.getText(), "xxxx");
}

TEST_F(TextFieldTest, ClickOutsideIsNotTheFields)
{
    pointAt(300, 300);
    const std::vector<int> before = pixels(95, 95, 160, 125);
    int code = -1;
    const std::int64_t start = nowMs();
    EXPECT_EQ(t.clicked(&code), 0);
    EXPECT_EQ(code, 0);
    // The caller may pass a null pointer when it does not need the code.
    EXPECT_EQ(t.clicked(nullptr), 0);
    EXPECT_EQ(nowMs(), start);
    EXPECT_EQ(pixels(95, 95, 160, 125), before);
}

TEST_F(TextFieldTest, ClickingAgainResumesAtTheEnd)
{
    typeAndEnd("ab");
    std::vector<int> caretOnResume;
    const std::int64_t start = nowMs();
    // 150 ms is past the start-up wait of 100 ms and before the c arrives. The caret is then at
    // index 2, behind the text kept from the first round.
    input.at(start + 150, [&] { caretOnResume = caretArea(2); });
    input.key(start + 200, 'c');
    input.key(start + 300, KEY_ENTER);
    EXPECT_EQ(t.clicked(nullptr), 1);
    EXPECT_EQ(caretOnResume, caret());
    EXPECT_STREQ(t.getText(), "abc");
}

TEST_F(TextFieldTest, LimitIsHeldToTheBuffer)
{
    // The requested limit is brought into the range 0 to kCapacity, so 40 is cut down and -3
    // becomes 0.
    EXPECT_EQ(TextField(40).mi, TextField::kCapacity);
    EXPECT_EQ(TextField(-3).mi, 0);
    t = TextField(40);
    t.setLocation(10, 300);
    pointerMoveTo(20, 310);
    pointAt(20, 310);
    // All 35 characters are sent, and the stored text must stop at kCapacity.
    typeAndEnd(std::string(35, 'z'));
    EXPECT_EQ(std::strlen(t.getText()), static_cast<std::size_t>(TextField::kCapacity));
}

TEST_F(TextFieldTest, ClearForgetsTheText)
{
    typeAndEnd("ab");
    t.clear();
    EXPECT_STREQ(t.getText(), "");
    EXPECT_EQ(t.i, 0);
}

TEST_F(TextFieldTest, MaskedPasswordField)
{
    newcolor(4, 100, 100, 160);
    fillScreen(4);
    TextField password(16);
    password.setLocation(242, 219);
    password.pass();
    password.add();
    pointerMoveTo(250, 225);
    pointAt(250, 225);
    input.type(200, "secret");
    // The picture is taken while typing is still going on, so it includes the caret, which Enter
    // would erase.
    input.at(250, [] { expectScreenMatchesGolden("textfield_masked"); });
    input.key(300, KEY_ENTER);
    password.clicked(nullptr);
    EXPECT_STREQ(password.getText(), "secret");
}

}  // namespace
}  // namespace korvan::test
