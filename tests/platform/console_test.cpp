/*
 * Feeds key strokes into the keyboard buffer and checks what scanInt makes of them and what it
 * echoes on the graphics screen. Keys are queued before the read, because scanInt waits for a
 * whole line ended by Enter. Input left over from a line stays for the next scanInt, until it is
 * used up or discardConsoleLine drops it. Echoes are checked pixel by pixel against the font.
 */
#include "platform/console.h"

#include <string_view>

#include "platform/font8x8.h"
#include "platform/keyboard.h"
#include "platform_fixture.h"

namespace korvan {
namespace {

class ConsoleTest : public PlatformTest {
protected:
    static void type(std::string_view keys) {
        for (char c : keys) pushKey(static_cast<std::uint8_t>(c));
    }
    // Whether the cell at the pixel (x, y) shows the echo of c.
    static bool showsEcho(int x, int y, unsigned char c) {
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 8; ++col) {
                // The font has 8 rows and a text cell 16, so each font row covers two pixel rows:
                // pixel rows 6 and 7 both read font row 3. Bit 0x80 is the leftmost pixel.
                // Background pixels must be 0, so leftovers of an earlier character fail too.
                const int want = (kFont8x8[c][row / 2] & (0x80 >> col)) ? 15 : 0;
                if (getpixel(x + col, y + row) != want) return false;
            }
        return true;
    }
};

TEST_F(ConsoleTest, SeveralNumbersOnOneLineAreTakenOneByOne) {
    type("12 -7\t+30\r");
    EXPECT_EQ(scanInt(), 12);
    EXPECT_EQ(scanInt(), -7);
    EXPECT_EQ(scanInt(), 30);
    EXPECT_FALSE(kbhit());  // all from the one line
}

TEST_F(ConsoleTest, BlankLinesBeforeTheNumberAreSkipped) {
    type("\r   \r  42\r");
    EXPECT_EQ(scanInt(), 42);
}

TEST_F(ConsoleTest, WhatIsNotANumberStaysPendingUntilDiscarded) {
    type("abc 5\r9\r");
    EXPECT_EQ(scanInt(), std::nullopt);
    EXPECT_EQ(scanInt(), std::nullopt);  // still "abc"
    discardConsoleLine();
    EXPECT_EQ(scanInt(), 9);
}

TEST_F(ConsoleTest, ALoneSignIsNotANumber) {
    type("- 4\r");
    EXPECT_EQ(scanInt(), std::nullopt);
    discardConsoleLine();
    // The number ends at the first character that cannot continue it.
    type("7x\r");
    EXPECT_EQ(scanInt(), 7);  // "x" stays pending
    EXPECT_EQ(scanInt(), std::nullopt);
}

TEST_F(ConsoleTest, NumbersBeyondIntAreRefusedAndConsumed) {
    // The third number is one above the largest int, and the fourth does not fit 64 bits either.
    // Each refused number is used up, unlike "abc" above, so the 3 is reached without a discard.
    type("2147483647 -2147483648 2147483648 99999999999999999999 3\r");
    EXPECT_EQ(scanInt(), 2147483647);
    EXPECT_EQ(scanInt(), -2147483648L);
    EXPECT_EQ(scanInt(), std::nullopt);
    EXPECT_EQ(scanInt(), std::nullopt);
    EXPECT_EQ(scanInt(), 3);
}

TEST_F(ConsoleTest, TypingIsEchoedAtTheCursorAndBackspaceTakesItBack) {
    gotoxy(47, 8);  // the point (368, 112)
    type("19");
    pushKey(KEY_BACKSPACE);
    pushExtendedKey(SCAN_LEFT);  // ignored
    type("5\r");
    EXPECT_EQ(scanInt(), 15);
    EXPECT_TRUE(showsEcho(368, 112, '1'));
    EXPECT_TRUE(showsEcho(376, 112, '5'));
    // Neither the erased 9 nor the ignored arrow key may leave a mark or move the cursor past the
    // 5.
    EXPECT_TRUE(showsEcho(384, 112, ' '));
}

TEST_F(ConsoleTest, EnterMovesTheCursorToTheNextRow) {
    // Columns and rows count from 1 in cells of 8 by 16 pixels, so (3, 2) is the point (16, 16).
    // Enter goes to column 1 of row 3, the point (0, 32).
    gotoxy(3, 2);
    type("1\r2\r");
    EXPECT_EQ(scanInt(), 1);
    EXPECT_EQ(scanInt(), 2);
    EXPECT_TRUE(showsEcho(16, 16, '1'));
    EXPECT_TRUE(showsEcho(0, 32, '2'));
}

// A reading that skips empty and blank lines takes the next line at the same place: the
// number appears beside its prompt however many such lines came before.
TEST_F(ConsoleTest, EmptyAndBlankLinesLeaveTheCursorWhereItWas) {
    gotoxy(47, 8);
    type("\r\r   \r\r4");
    pushKey(KEY_BACKSPACE);
    type("5\r");
    EXPECT_EQ(scanInt(), 5);
    EXPECT_TRUE(showsEcho(368, 112, '5'));
    // Row 8 starts at y = 112, so the rows below start at 128. Both the first column and the
    // prompt's column are looked at, since a cursor moved by an empty line could have ended in
    // either.
    for (int y = 128; y < 480; y += 16)
        EXPECT_TRUE(showsEcho(0, y, ' ') && showsEcho(368, y, ' ')) << "an echo on the row at " << y;
}

TEST_F(ConsoleTest, BackspaceOnAnEmptyLineDoesNothing) {
    gotoxy(2, 1);
    pushKey(KEY_BACKSPACE);
    type("8\r");
    EXPECT_EQ(scanInt(), 8);
    EXPECT_TRUE(showsEcho(8, 0, '8'));
}

TEST_F(ConsoleTest, ReadingWaitsForTheLineAndHonoursARequestedEnd) {
    // No key is queued, so without the end request this read would have nothing to return.
    requestEnd(0);
    EXPECT_THROW(scanInt(), ProgramEnd);
}

}  // namespace
}  // namespace korvan
