// The keyboard buffer of DOS key codes, filled by the host, read by kbhit and getch.
//
// Every key is one code; an extended key is 0 followed by its PC scan code (Up 72, Down 80,
// Left 75, Right 77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, F1-F10 59-68,
// F11 133, F12 134). Backspace 8, Tab 9, Enter 13, Esc 27. Keys wait in the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan {

enum : int {
    KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESC = 27,
    SCAN_F1 = 59, SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75,
    SCAN_RIGHT = 77, SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82,
    SCAN_DEL = 83, SCAN_F11 = 133, SCAN_F12 = 134,
};

// Host side.
void pushKey(std::uint8_t code);          // one plain key
void pushExtendedKey(std::uint8_t scan);  // 0, then the scan code
void clearKeys();
// How many codes wait in the buffer, not yet read.
std::size_t keysWaiting();

// While one of these lives, what is typed is a password: hosts show no typed text (a script
// line that types it is logged by its length only). Each key's slot in the buffer is wiped
// as soon as the key is read, password or not.
class SecretTyping {
public:
    SecretTyping();
    ~SecretTyping();
    SecretTyping(const SecretTyping&) = delete;
    SecretTyping& operator=(const SecretTyping&) = delete;
};
bool secretTyping();

// Program side. Each call is an input poll (see Clock::chargePoll and inputPoll in machine.h).
bool kbhit();
int getch();  // waits for a key when none is pending

}  // namespace korvan
