#include "port/TraceReader.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

using Samples = std::vector<TraceSample>;

Samples samples(std::string_view text)
{
    auto read = readTrace(text);
    if (auto* error = std::get_if<PortError>(&read)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<Samples>(read);
}

TEST(TraceReader, ReadsTheTextTrace)
{
    EXPECT_EQ(samples("# korvan port trace 1\n0 0\n10 1\r\n\n50010 0\n50010 0\n"),
              (Samples{{0, 0}, {10, 1}, {50010, 0}, {50010, 0}}));
}

TEST(TraceReader, ReadsTheVcdsOfEachShape)
{
    // As korvan writes it: data bit by bit, and the lines.
    EXPECT_EQ(samples("$timescale 1 us $end\n$var wire 1 % data [0] $end\n$var wire 1 & data [1] $end\n"
                      "$var wire 1 - d0 $end\n$enddefinitions $end\n#5\n0%\n0&\n0-\n#7\n1%\n1&\n1-\n0%\n0-\n#9\n0&\n"),
              (Samples{{5, 0}, {7, 2}, {9, 0}}));
    // An 8-bit vector, in nanoseconds, every change kept even within one time stamp.
    EXPECT_EQ(samples("$timescale 10ns $end\n$scope module x $end\n$var wire 8 ! data $end\n$upscope $end\n"
                      "$enddefinitions $end\n$dumpvars b0 ! $end\n#100\nb101 !\n#250\nb0 !\nb1 !\n"),
              (Samples{{0, 0}, {1, 5}, {2, 0}, {2, 1}}));
    // As sigrok-cli 0.7 writes it back, with a line of its own before the header.
    EXPECT_EQ(samples("META samplerate: 1000000\n$date today $end\n$timescale 1 us $end\n"
                      "$var wire 1 ! data[0] $end\n$var wire 1 \" data[2] $end\n$enddefinitions $end\n"
                      "#0 0! 0\" #3 1! 1\" #4 0!\n"),
              (Samples{{0, 0}, {3, 5}, {4, 4}}));
    // Only single lines, as a logic analyser exports them.
    EXPECT_EQ(samples("$timescale 1 ms $end\n$var wire 1 a D0 $end\n$var wire 1 b D2 $end\n$enddefinitions $end\n"
                      "#0\n0a\n0b\n#1\n1a\n1b\n#3\n0a\n"),
              (Samples{{0, 0}, {1000, 5}, {3000, 4}}));
}

struct BadTrace {
    const char* name;
    const char* text;
    const char* error;
};

void PrintTo(const BadTrace& c, std::ostream* os) { *os << c.name; }

class TraceReaderRefuses : public ::testing::TestWithParam<BadTrace> {};

TEST_P(TraceReaderRefuses, WithAReason)
{
    auto read = readTrace(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<PortError>(read));
    EXPECT_NE(std::get<PortError>(read).message.find(GetParam().error), std::string::npos)
        << std::get<PortError>(read).message;
}

INSTANTIATE_TEST_SUITE_P(
    TraceReader, TraceReaderRefuses,
    ::testing::Values(BadTrace{"Empty", "", "neither a korvan port trace nor a Value Change Dump"},
                      BadTrace{"OtherText", "hello\n", "neither"},
                      BadTrace{"ValueTooLarge", "# korvan port trace 1\n0 256\n", "line 2"},
                      BadTrace{"NegativeTime", "# korvan port trace 1\n-1 0\n", "line 2"},
                      BadTrace{"MissingValue", "# korvan port trace 1\n0 0\n5\n", "line 3"},
                      BadTrace{"Garbage", "# korvan port trace 1\n0 0x\n", "line 2"},
                      BadTrace{"NoPortWires", "$var wire 1 a clk $end $enddefinitions $end #0 0a", "no `data` wire"},
                      BadTrace{"NoEndOfDeclarations", "$var wire 1 a d0 $end", "no $enddefinitions"},
                      BadTrace{"UnknownTimescale", "$timescale 3 us $end $enddefinitions $end", "unknown timescale"},
                      BadTrace{"HugeTime", "$timescale 1 s $end $var wire 1 a d0 $end $enddefinitions $end #99999999999999",
                               "too large"},
                      BadTrace{"StrayWord", "$var wire 1 a d0 $end $enddefinitions $end #0 hello", "unexpected"},
                      BadTrace{"UnendedSection", "junk $enddefinitions $comment", "$enddefinitions without $end"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
