// The control panel's reading of its device-number field.
#pragma once

#include <optional>

namespace korvan {

// The number the operator typed: blanks before it skipped, an optional "+", then digits up
// to the first other character. Nothing for an empty field, text that does not begin with a
// number, a negative number or one beyond a device number's 16 bits, so no device is
// switched that the operator never named.
std::optional<int> deviceNumber(const char* text);

}  // namespace korvan
