// What `--port gpio:...` names: three GPIO lines that carry D0, D1 and D2, and how they are
// driven.
//
//   gpio:CHIP:A,B,C[:OPTION...]   lines A, B, C of CHIP (gpiochip0, /dev/gpiochip0 or 0),
//                                 each by offset (17) or by the chip's name for it (GPIO17)
//   gpio:A,B,C[:OPTION...]        three lines by name, found on whichever chip has them
//                                 (all on one chip), as gpiofind finds a line
//
// Options: `active-low` (a line at 1 is driven low, for receivers behind opto-couplers that
// conduct on a low output) and `consumer=NAME` (the name the lines are requested under, shown
// by gpioinfo; default korvan).
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvan {

struct GpioSpec {
    std::optional<std::string> chip;  // none: the lines are names, found on any chip
    std::vector<std::string> lines;   // D0, D1, D2: offsets in decimal or line names
    bool activeLow = false;
    std::string consumer = "korvan";
};

inline constexpr std::string_view kGpioPrefix = "gpio:";

// The spec of "gpio:..." (with its prefix); on a mistake, what is wrong with it.
std::variant<GpioSpec, std::string> parseGpioSpec(const std::string& text);

// Whether a line is given by its offset (only digits).
bool isLineOffset(const std::string& line);

}  // namespace korvan
