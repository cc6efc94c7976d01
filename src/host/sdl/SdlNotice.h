// A notice for an operator who has no terminal to read stderr on (a start from the desktop):
// a message box of the window system with an OK button, shown before any window opens.
//
//   if (!isatty(STDERR_FILENO)) showSdlNotice("korvan", "No login password is set...");
#pragma once

#include <string>

namespace korvan {

// Blocks until the operator closes the box. False when no box could be shown (no display).
bool showSdlNotice(const std::string& title, const std::string& text);

}  // namespace korvan
