/*
 * Runs deviceNumber over a table of typed texts, each with the number it must give or nullopt
 * where there is none to accept.
 */
#include "sending/deviceNumber.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

struct Case {
    const char* name;
    const char* typed;
    std::optional<int> device;
};

class DeviceNumber : public testing::TestWithParam<Case> {};

TEST_P(DeviceNumber, ReadsOnlyANumberTheOperatorTyped)
{
    EXPECT_EQ(deviceNumber(GetParam().typed), GetParam().device);
}

// A minus sign is refused even before 0, and reading stops at the first character that is no
// digit. 40000 must be refused, not wrapped to 40000 - 65536 = -25536. The names become test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Field, DeviceNumber,
    testing::Values(Case{"Empty", "", std::nullopt}, Case{"Blank", "  ", std::nullopt},
                    Case{"Letters", "ab", std::nullopt}, Case{"SignAlone", "+", std::nullopt},
                    Case{"Negative", "-3", std::nullopt}, Case{"NegativeZero", "-0", std::nullopt},
                    Case{"Zero", "0", 0}, Case{"Seven", "7", 7}, Case{"Largest", "9999", 9999},
                    Case{"LeadingBlank", " 12", 12}, Case{"Plus", "+5", 5},
                    Case{"StopsAtOtherText", "12a", 12}, Case{"LeadingZeros", "0042", 42},
                    Case{"BeyondSixteenBits", "40000", std::nullopt},
                    Case{"LargestSixteenBits", "32767", 32767}),
    [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace korvan
