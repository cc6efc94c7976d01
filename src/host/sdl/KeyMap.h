// SDL keyboard input to DOS key codes: a small table for the keys that produce no text
// (Enter, Tab, Esc, Backspace, the cursor block, F1-F12), and the characters of SDL's text
// input turned into single code page 437 bytes, as a DOS keyboard driver delivered them.
#pragma once

#include <SDL_keycode.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/DosKey.h"

namespace korvan {

std::optional<DosKey> dosKeyFor(SDL_Keycode key);

// Every character of the UTF-8 text that code page 437 has, as its code; the rest dropped.
std::string dosCharsFor(std::string_view utf8);

}  // namespace korvan
