// The texts the screens scroll: the login dialog's credits line and the main screen's slogan.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Three spaces, the 61-character credit, 32 spaces: the band is blank when a pass ends.
inline constexpr std::string_view kCredits =
    "   Designed  and  built  by  the  korvan  project  contributors."
    "                                ";
static_assert(kCredits.size() == 96);

// The slogan as it scrolls: held to 65 characters (padded with spaces), then 32 spaces.
inline constexpr std::size_t kSloganLength = 65;
std::string sloganLine(std::string_view slogan);

}  // namespace korvan
