// Console text over the graphics screen: the text cursor and the "%d" line reading of the
// group prompts.
//
// The cursor stands in 8 x 16 cells counted from 1, so (47, 8) is the point (368, 112).
// Typed characters are echoed at the cursor; Backspace edits the line; Enter hands it over.
// What follows a number stays pending for the next reading, as a C stdin line buffer does.
#pragma once

#include <optional>

namespace korvan {

void gotoxy(int col, int row);

// scanf("%d"): blanks and empty lines before the number are skipped; an optional sign, then
// digits. Returns the number, or nothing when the next pending characters are not a number
// (they stay pending, as scanf leaves them). Values beyond int are reported as nothing too.
std::optional<long> scanInt();

// Drops whatever the console line holds (the rest of a line scanInt refused).
void discardConsoleLine();

}  // namespace korvan
