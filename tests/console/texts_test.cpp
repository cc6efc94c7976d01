/*
 * Checks the two scrolling lines as fixed-width text: the credits constant, and the slogan line
 * that is cut or filled up to a set length.
 */
#include "console/texts.h"

#include <gtest/gtest.h>

#include "windows/ScrollLine.h"

namespace korvan {
namespace {

TEST(Texts, CreditsKeepTheirShapeThreeBlanksCreditThirtyTwoBlanks)
{
    // 3 blanks, 61 characters of credit and 32 blanks make 96.
    ASSERT_EQ(kCredits.size(), 96u);
    EXPECT_EQ(kCredits.substr(0, 3), "   ");
    EXPECT_NE(kCredits[3], ' ');
    EXPECT_NE(kCredits[63], ' ');
    EXPECT_EQ(kCredits.substr(64), std::string(32, ' '));
}

TEST(Texts, SloganLineIsSixtyFiveCharactersThenThirtyTwoBlanksWhateverItsLength)
{
    // Empty, short, exact and too long: the 80 characters are cut to 65.
    for (const std::string& slogan :
         {std::string{}, std::string{"Short"}, std::string(65, 'x'), std::string(80, 'y')}) {
        const std::string line = sloganLine(slogan);
        ASSERT_EQ(line.size(), static_cast<std::size_t>(kScrollPositions)) << slogan;
        EXPECT_EQ(line.substr(0, std::min<std::size_t>(slogan.size(), 65)),
                  slogan.substr(0, 65));
        EXPECT_EQ(line.find_first_not_of(' ', std::min<std::size_t>(slogan.size(), 65)),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace korvan
