// The four screens and the way between them. Each screen function builds its window and
// widgets, runs its message loop, and returns the screen that comes next; the dispatcher in
// startup.cpp calls it, so exactly one screen exists at a time.
#pragma once

#include <string>

namespace korvan {

enum class Screen { Startup, Main, Control, Group };

// The login dialog: returns true once the typed password matches the stored Argon2id hash.
// Closing it, Esc and a wrong password end the program by the exit path.
bool password(const std::string& passwordHash);

Screen screen();   // main screen
Screen control();  // control panel
Screen group();    // group manager

// The exit path: graphics closed, the program ends with status 0.
[[noreturn]] void exitPath();

}  // namespace korvan
