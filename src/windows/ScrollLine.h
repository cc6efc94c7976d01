// The scrolling text line: a fixed text enters a 32-character band (cells 24 to 55, x 192 to
// 447) from the right and moves one cell left per step. A screen calls mov once per idle
// pass; the program-wide counters decide which calls draw, one pair of steps every 201 calls,
// and carry on across screens.
#pragma once

namespace korvan {

extern int mov_i;  // call counter, 1 to 201
extern int mov_z;  // steps drawn in this pass
extern int mov_p;  // the step number of this call

// Positions 0 to kScrollPositions - 1 of a text are shown; a shorter text shows empty cells
// past its end.
inline constexpr int kScrollPositions = 97;

// One idle call: maybe one step at row y in the current colour, then a 1 ms wait.
void mov(int y, const char* ex);
// Step i: text positions i-32 .. i-1 in cells 56-i .. 55; step 98 and above draw nothing.
void movdsp(int i, int y, const char* ex);

}  // namespace korvan
