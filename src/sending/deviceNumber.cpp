/*
 * Reads a device number from typed text digit by digit, returning nullopt for input it refuses.
 */
#include "sending/deviceNumber.h"

#include <cctype>
#include <cstdint>
#include <limits>

namespace korvan {

std::optional<int> deviceNumber(const char* text)
{
    const auto at = [&text] { return static_cast<unsigned char>(*text); };
    while (std::isspace(at())) ++text;
    if (*text == '+') ++text;
    if (!std::isdigit(at())) return std::nullopt;

    int value = 0;
    for (; std::isdigit(at()); ++text) {
        value = value * 10 + (*text - '0');
        // Checked after each digit, so value never passes 327679 and the int cannot overflow.
        if (value > std::numeric_limits<std::int16_t>::max()) return std::nullopt;
    }
    return value;
}

}  // namespace korvan
