// Drawing helpers of the toolkit: palette re-programming, formatted text, clock and date.
#pragma once

#include <ctime>

namespace korvan {

// Re-programs the colour that palette entry number (0-15) shows; everything already drawn
// in it changes at once. Entries 7, 8 and 15, in which frames and light edges are drawn,
// are never touched. Returns number.
int newcolor(int number, int red, int green, int blue);

// Longest text TextOut formats; longer results are cut to this many characters.
inline constexpr int kTextOutLimit = 255;

// Formats like printf into a bounded buffer and draws the result with outtextxy in the
// colour, style and justification in force. Returns the text drawn, valid until the next
// call.
const char* TextOut(int x, int y, const char* pt, ...) __attribute__((format(printf, 3, 4)));

// The local time of day and date now.
std::tm localNow();

// "hh:mm:ss" at (x, y); returns what TextOut returned.
const char* getTime(int x, int y, const std::tm& now = localNow());
// "dd:mm:yyyy" at (x, y), day first; returns what TextOut returned.
const char* getDate(int x, int y, const std::tm& now = localNow());

}  // namespace korvan
