/*
 * Checks how a text trace or a Value Change Dump becomes samples of time in microseconds and port
 * value. The samples() helper reads a whole string through readTrace; the streaming tests give
 * TraceReader pieces through feed and then call finish, where an incomplete last line comes to
 * light. The refusal table looks for a telling part of each error message, not its full wording.
 */
#include "port/TraceReader.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

using Samples = std::vector<TraceSample>;

Samples samples(std::string_view text)
{
    auto read = readTrace(text);
    // An error fails the test here but does not stop it; the caller goes on with no samples.
    if (auto* error = std::get_if<PortError>(&read)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    return std::get<Samples>(read);
}

TEST(TraceReader, ReadsTheTextTrace)
{
    // The comment line, the empty line and the carriage return leave no mark, and the repeated
    // 50010 0 is kept as a sample of its own.
    EXPECT_EQ(samples("# korvan port trace 1\n# wall clock at time 0: 2026-12-22T06:27:49.123456Z\n0 0\n10 1\r\n\n"
                      "50010 0\n50010 0\n"),
              (Samples{{0, 0}, {10, 1}, {50010, 0}, {50010, 0}}));
}

// Whatever pieces the bytes come in, as read(2) hands them over, the samples are the same.
TEST(TraceReader, ReadsAStreamInPiecesOfAnySize)
{
    const std::string traces[] = {
        "# korvan port trace 1\n0 0\n10 1\n50010 0\n51010 3\n52010 0\n",
        "META samplerate: 1000000\n$timescale 1 us $end\n$comment wall clock at time 0: x $end\n"
        "$var wire 1 ! data[1] $end\n$var wire 1 \" data[0] $end\n$enddefinitions $end\n#0 0! 0\" #3 1! 1\" #4 0!\n#5\n"};
    for (const std::string& trace : traces) {
        const Samples whole = samples(trace);
        // Guards the comparison: samples() returns nothing after an error, and two empty lists
        // would be equal.
        ASSERT_GE(whole.size(), 3u);
        // Pieces of 1 byte split every number and keyword, while 64 takes the 55-byte text trace
        // in one go.
        for (std::size_t piece : {1, 2, 3, 5, 8, 13, 64}) {
            Samples streamed;
            TraceReader reader([&streamed](const TraceSample& s) { streamed.push_back(s); });
            for (std::size_t at = 0; at < trace.size(); at += piece)
                ASSERT_EQ(reader.feed(std::string_view(trace).substr(at, piece)), std::nullopt);
            ASSERT_EQ(reader.finish(), std::nullopt);
            EXPECT_EQ(streamed, whole) << "pieces of " << piece << " bytes";
        }
    }
}

// A trace cut short (a full disk, a copy stopped half-way) keeps every sample before its
// last line; the last line itself may hold a cut record ("142010 2" of "142010 25").
TEST(TraceReader, ALastLineWithoutItsLineEndIsCutShortAndLeftOut)
{
    struct Case {
        std::string text;
        Samples before;
        const char* error;
    };
    const Case cases[] = {
        {"# korvan port trace 1\n0 0\n10 1\n50010 2", {{0, 0}, {10, 1}},
         "line 4 is cut short (the trace ends without a line end): \"50010 2\" is not used"},
        {"# korvan port trace 1", {}, "line 1 is cut short"},
        {"$var wire 1 a d0 $end\n$enddefinitions $end\n#0\n1a\n#5\n0a\n#7 1", {{0, 1}, {5, 0}}, "line 7 is cut short"},
    };
    for (const Case& c : cases) {
        Samples read;
        TraceReader reader([&read](const TraceSample& s) { read.push_back(s); });
        // A cut line looks the same here as one whose rest is still to come, so only finish can
        // report it.
        ASSERT_EQ(reader.feed(c.text), std::nullopt) << c.text;
        const auto error = reader.finish();
        ASSERT_TRUE(error.has_value()) << c.text;
        EXPECT_NE(error->message.find(c.error), std::string::npos) << error->message;
        EXPECT_EQ(read, c.before) << c.text;
    }
}

// Single bits of one time stamp join into one sample: at #7 data [0] goes to 1 and back while data
// [1] stays at 1, which gives 2. Vector changes each give a sample, so #250 yields both 0 and 1.
// With units of 10 ns, #100 is 1 us and #250, which is 2.5 us, becomes 2. In the last dump D0 and
// D2 are bits 0 and 2, so setting both gives 1 + 4 = 5, at 1 ms or 1000 us.
TEST(TraceReader, ReadsTheVcdsOfEachShape)
{
    // As korvan writes it: data bit by bit, and the lines.
    EXPECT_EQ(samples("$timescale 1 us $end\n$comment wall clock at time 0: 2026-12-22T06:27:49.123456Z $end\n"
                      "$var wire 1 % data [0] $end\n$var wire 1 & data [1] $end\n"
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
    std::string text;
    const char* error;
};

// gtest finds this by argument-dependent lookup and shows the case's name instead of the bytes of
// the struct.
void PrintTo(const BadTrace& c, std::ostream* os) { *os << c.name; }

class TraceReaderRefuses : public ::testing::TestWithParam<BadTrace> {};

TEST_P(TraceReaderRefuses, WithAReason)
{
    auto read = readTrace(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<PortError>(read));
    EXPECT_NE(std::get<PortError>(read).message.find(GetParam().error), std::string::npos)
        << std::get<PortError>(read).message;
}

// Some limits are crossed by the smallest step: 256 is one above what a byte holds, and
// LineTooLong has one byte more than kMaxLineBytes. HugeTime is about 10^14 s or 10^20 us, beyond
// the 9.2 * 10^18 of a signed 64-bit number.
INSTANTIATE_TEST_SUITE_P(
    TraceReader, TraceReaderRefuses,
    ::testing::Values(BadTrace{"Empty", "", "neither a korvan port trace nor a Value Change Dump"},
                      BadTrace{"OtherText", "hello\n", "neither"},
                      BadTrace{"ZerosWithoutALineEnd", std::string(5000, '\0'), "neither"},
                      BadTrace{"AlmostTheHeader", "# korvan port trace 12\n0 0\n", "neither"},
                      BadTrace{"ValueTooLarge", "# korvan port trace 1\n0 256\n", "line 2"},
                      BadTrace{"NegativeTime", "# korvan port trace 1\n-1 0\n", "line 2"},
                      BadTrace{"MissingValue", "# korvan port trace 1\n0 0\n5\n", "line 3"},
                      BadTrace{"Garbage", "# korvan port trace 1\n0 0x\n", "line 2"},
                      BadTrace{"ControlCharactersShownEscaped", "# korvan port trace 1\n0 \x1b[2J\n",
                               "line 2: not \"TIME VALUE\": \"0 \\x1b[2J\""},
                      BadTrace{"LineTooLong", "# korvan port trace 1\n" + std::string(TraceReader::kMaxLineBytes + 1, '1'),
                               "line 2 is longer than 1048576 bytes"},
                      BadTrace{"NoPortWires", "$var wire 1 a clk $end $enddefinitions $end #0 0a\n", "no `data` wire"},
                      BadTrace{"NoEndOfDeclarations", "$var wire 1 a d0 $end\n", "no $enddefinitions"},
                      BadTrace{"UnknownTimescale", "$timescale 3 us $end $enddefinitions $end\n", "unknown timescale"},
                      BadTrace{"HugeTime",
                               "$timescale 1 s $end $var wire 1 a d0 $end $enddefinitions $end #99999999999999\n",
                               "too large"},
                      BadTrace{"StrayWord", "$var wire 1 a d0 $end\n$enddefinitions $end\n#0 hello\n",
                               "VCD: line 3: unexpected \"hello\""},
                      BadTrace{"UnendedSection", "junk $enddefinitions $comment\n", "$enddefinitions without $end"},
                      BadTrace{"UnendedVar", "$var wire 1 a d0 a b c d e f g h i j k l m n o p q\n", "$var without $end"},
                      BadTrace{"UnendedComment", "$var wire 1 a d0 $end $enddefinitions $end #0 $comment x\n",
                               "$comment without $end"},
                      BadTrace{"TooManyPortVariables", [] {
                                   std::string vcd;
                                   // Runs to 1024 inclusive, so 1025 variables are declared, one
                                   // over the limit. The declarations are not closed, so the limit
                                   // must be reported ahead of the missing $enddefinitions.
                                   for (int i = 0; i <= 1024; ++i)
                                       vcd += "$var wire 1 v" + std::to_string(i) + " d0 $end\n";
                                   return vcd;
                               }(),
                               "more than 1024 port variables"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
