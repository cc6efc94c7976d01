/*
 * Brings a slogan of whatever length to the one fixed length that the main screen scrolls.
 */
#include "console/texts.h"

namespace korvan {

namespace {
constexpr std::size_t kTrailingBlanks = 32;
}  // namespace

std::string sloganLine(std::string_view slogan)
{
    std::string line{slogan.substr(0, kSloganLength)};
    // A 70-character slogan is cut to 65 and a 10-character one padded; both end up 97 long.
    line.resize(kSloganLength + kTrailingBlanks, ' ');
    return line;
}

}  // namespace korvan
