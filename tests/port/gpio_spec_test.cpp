#include "port/GpioSpec.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

struct Parsed {
    const char* name;
    const char* text;
    std::optional<std::string> chip;
    std::vector<std::string> lines;
    bool activeLow;
    const char* consumer;
};

class GpioSpecParses : public ::testing::TestWithParam<Parsed> {};

TEST_P(GpioSpecParses, IntoChipLinesAndOptions)
{
    const Parsed& c = GetParam();
    const auto parsed = parseGpioSpec(c.text);
    ASSERT_TRUE(std::holds_alternative<GpioSpec>(parsed)) << std::get<std::string>(parsed);
    const GpioSpec& spec = std::get<GpioSpec>(parsed);
    EXPECT_EQ(spec.chip, c.chip);
    EXPECT_EQ(spec.lines, c.lines);
    EXPECT_EQ(spec.activeLow, c.activeLow);
    EXPECT_EQ(spec.consumer, c.consumer);
}

INSTANTIATE_TEST_SUITE_P(
    Specs, GpioSpecParses,
    ::testing::Values(
        Parsed{"Offsets", "gpio:gpiochip0:17,27,22", "gpiochip0", {"17", "27", "22"}, false, "korvan"},
        Parsed{"NamesOnTheirChip", "gpio:gpiochip1:GPIO17,GPIO27,22", "gpiochip1", {"GPIO17", "GPIO27", "22"}, false, "korvan"},
        Parsed{"NamesOnAnyChip", "gpio:GPIO17,GPIO27,GPIO22", std::nullopt, {"GPIO17", "GPIO27", "GPIO22"}, false, "korvan"},
        Parsed{"ChipByPath", "gpio:/dev/gpiochip2:0,1,2", "/dev/gpiochip2", {"0", "1", "2"}, false, "korvan"},
        Parsed{"ActiveLow", "gpio:0:5,6,7:active-low", "0", {"5", "6", "7"}, true, "korvan"},
        Parsed{"ConsumerAndActiveLow", "gpio:D0,D1,D2:consumer=relays:active-low", std::nullopt, {"D0", "D1", "D2"}, true,
               "relays"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    const char* text;
    const char* says;
};

class GpioSpecRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(GpioSpecRefuses, SayingWhy)
{
    const auto parsed = parseGpioSpec(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_NE(std::get<std::string>(parsed).find(GetParam().says), std::string::npos) << std::get<std::string>(parsed);
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, GpioSpecRefuses,
    ::testing::Values(Refused{"TwoLines", "gpio:gpiochip0:17,27", "not 2"},
                      Refused{"FourLines", "gpio:gpiochip0:1,2,3,4", "not 4"},
                      Refused{"NoLines", "gpio:gpiochip0", "three lines are wanted"},
                      Refused{"EmptyLine", "gpio:gpiochip0:1,,3", "a line is missing"},
                      Refused{"EmptyChip", "gpio::1,2,3", "the chip's name is empty"},
                      Refused{"OffsetsWithoutChip", "gpio:17,27,22", "needs its chip: gpio:CHIP:17,27,22"},
                      Refused{"LineTwice", "gpio:gpiochip0:4,5,4", "line 4 is given twice"},
                      Refused{"UnknownOption", "gpio:gpiochip0:1,2,3:inverted", "unknown GPIO option \"inverted\""},
                      Refused{"EmptyConsumer", "gpio:gpiochip0:1,2,3:consumer=", "unknown GPIO option"},
                      Refused{"LongConsumer", "gpio:gpiochip0:1,2,3:consumer=abcdefghijabcdefghijabcdefghij12", "longer than 31"},
                      Refused{"Space", "gpio:gpiochip0:1, 2,3", "printable characters without spaces"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
