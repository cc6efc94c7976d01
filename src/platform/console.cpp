// The console's text cursor and its "%d" line reading over the graphics screen.
//
// A line is typed at the cursor: each printable character is echoed in its 8 x 16 cell,
// the cell cleared to colour 0 and the 8 x 8 glyph drawn in white, each row doubled, as a
// VGA text screen shows it. Backspace takes back the last character and its echo; Enter
// hands the line over and moves the cursor to the start of the next row, but after a line of
// nothing but blanks it leaves the cursor where that line began; extended keys and other
// control keys are ignored. The line then waits, like a C stdin buffer, for the
// readings that take it apart.
#include "platform/console.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <mutex>
#include <string>

#include "platform/font8x8.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_parts.h"
#include "platform/secret.h"

namespace korvan {

namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kEchoColour = 15;
constexpr long long kTooLarge = static_cast<long long>(INT_MAX) + 2;

struct Cursor {
    int x = 0, y = 0;
};
Cursor cursor;
// An operator may type a password at a prompt by mistake: lines are wiped when freed.
using Line = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
Line pending;  // the typed line not yet taken, its '\n' included
std::size_t readPos = 0;

void echo(int x, int y, unsigned char c) {
    {
        std::lock_guard guard(machineLock());
        Framebuffer& fb = screenBuffer();
        for (int row = 0; row < kCellHeight; ++row)
            for (int col = 0; col < kCellWidth; ++col)
                fb.set(x + col, y + row, (kFont8x8[c][row / 2] & (0x80 >> col)) ? kEchoColour : 0);
        if (screenBuffer().takeChanged()) markFrameChanged();
    }
}

void readLine() {
    const Cursor start = cursor;
    Line line;
    for (;;) {
        const int key = getch();
        if (key == 0) {
            getch();  // the scan code of an extended key
        } else if (key == '\r' || key == '\n') {
            break;
        } else if (key == '\b') {
            if (line.empty()) continue;
            line.pop_back();
            cursor.x -= kCellWidth;
            echo(cursor.x, cursor.y, ' ');
        } else if (key >= ' ' && key != 127) {
            line += static_cast<char>(key);
            echo(cursor.x, cursor.y, static_cast<unsigned char>(key));
            cursor.x += kCellWidth;
        }
    }
    // A line of blanks is skipped by the reading that waits for it, and the next line is
    // typed where it was: the echo stays beside its prompt.
    if (std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; })) {
        cursor = start;
    } else {
        cursor.x = 0;
        cursor.y += kCellHeight;
    }
    pending = line + '\n';
    readPos = 0;
}

// The next pending character, reading a new line when the last one is used up.
char peek() {
    if (readPos >= pending.size()) readLine();
    return pending[readPos];
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void resetConsole() {
    cursor = {};
    pending.clear();
    readPos = 0;
}

void gotoxy(int col, int row) {
    cursor.x = (col - 1) * kCellWidth;
    cursor.y = (row - 1) * kCellHeight;
}

std::optional<long> scanInt() {
    while (isBlank(peek())) ++readPos;
    const std::size_t start = readPos;
    bool negative = false;
    if (pending[readPos] == '+' || pending[readPos] == '-') {
        negative = pending[readPos] == '-';
        ++readPos;
    }
    if (!isDigit(pending[readPos])) {
        readPos = start;  // a lone sign stays pending with what follows
        return std::nullopt;
    }
    // Like scanf, every digit is taken, also those of a number too large for an int.
    long long magnitude = 0;
    for (; isDigit(pending[readPos]); ++readPos)
        magnitude = std::min(magnitude * 10 + (pending[readPos] - '0'), kTooLarge);
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<long>(value);
}

void discardConsoleLine() {
    pending.clear();
    readPos = 0;
}

}  // namespace korvan
