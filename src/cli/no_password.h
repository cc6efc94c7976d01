// A console start before any login password is set: the operator is told the command that
// sets one, written as they can type it: the full path when this korvan is not the one the
// PATH finds (a build not installed), and the settings file when --config chose another.
// A start without a terminal (from the desktop) shows it in a message box as well, since
// nobody reads its stderr.
#pragma once

#include <string>

namespace korvan::cli {

enum class Host { Window, Headless };

// "korvan passwd", "/home/op/korvan/build/release/korvan passwd --config /etc/korvan.toml", ...
std::string passwdCommand(const std::string& configOption);

// Says so on stderr (and in a box, see above) and returns the exit status, 2.
int refuseWithoutPassword(const std::string& configOption, Host host);

}  // namespace korvan::cli
