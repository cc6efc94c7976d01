// The modal message box: a small window with a title, one to five centred lines and no
// button, "OK", "YES" and "NO", or "Try Again". MsgType sets the next box's placement and
// buttons; a MsgBox form draws it, waits for the answer and returns it.
#pragma once

#include <cstdint>

namespace korvan {

// Left edge, top edge, width, number of lines (1-5), button choice.
extern std::int16_t M_sgx1, M_sgy1, M_sgx2, M_sgy2, M_sgch;

// Button choices.
enum : int { MSG_NONE = 0, MSG_OK = 1, MSG_YESNO = 2, MSG_TRYAGAIN = 3 };
// Answers.
enum : int { MSG_CLOSED = 0, MSG_YES = 1, MSG_NO = 2 };

// Sets the five globals (lines to 5); returns 0.
int MsgType(int x1, int y1, int x2, int choice);

// Each shorter form lowers M_sgy2 to its own line count and passes on to the next longer
// form with an empty line. Returns 0 (closed), 1 ("OK", "YES", "Try Again") or 2 ("NO").
int MsgBox(const char* ex, const char* ex1);
int MsgBox(const char* ex, const char* ex1, const char* ex2);
int MsgBox(const char* ex, const char* ex1, const char* ex2, const char* ex3);
int MsgBox(const char* ex, const char* ex1, const char* ex2, const char* ex3, const char* ex4);
int MsgBox(const char* ex, const char* ex1, const char* ex2, const char* ex3, const char* ex4,
           const char* ex5);

}  // namespace korvan
