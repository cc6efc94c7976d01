/*
 * Checks the decode command from outside, by exit status and output, on traces that send has just
 * written and on short ones written by hand. --virtual-clock puts the pulses of a sent trace at
 * exact times, so the tests can ask for exact figures. Status 0 stands for a trace decoded in
 * full, 1 for an input that was read but is rejected or damaged, and 2 for one that is missing or
 * cannot be read as a file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "run_fixture.h"

namespace korvan {
namespace {

using DecodeTest = KorvanRun;

TEST_F(DecodeTest, StatsMeasureEveryKindOfPulseAgainstItsNominalWidth)
{
    ASSERT_EQ(korvan("send 23 on --port none --trace t.txt --virtual-clock").status, 0);
    const Outcome decode = korvan("decode --stats t.txt");
    EXPECT_EQ(decode.status, 0) << decode.out;
    // Device 23 is three units pulses and two tens pulses with a gap before each: 1 start + 5 gaps
    // + 3 units + 2 tens + 1 end of frame + 1 command = 13, the count in the last row. After the
    // count come the nominal width in us and the deviations. The spaces count, so a change of
    // column width breaks these rows.
    for (const char* row : {"start pulse          1    50000       +0       +0       +0       +0",
                            "count gap            5     1000       +0       +0       +0       +0",
                            "units pulse          3     1000       +0",
                            "tens pulse           2     1000       +0",
                            "end of frame         1    40000       +0",
                            "command pulse        1    50000       +0",
                            "all                 13        0       +0       +0       +0       +0"})
        EXPECT_NE(decode.out.find(row), std::string::npos) << row << "\n" << decode.out;
}

TEST_F(DecodeTest, AStretchedPulseIsReportedWithItsTimeAndStatus1)
{
    // The units pulse runs from 52000 to 54000, which is 2000 us, and the rejection carries the
    // time of its end, 0.054000 s. The other pulses have their nominal widths, so this one alone
    // must be enough to hold back the device line.
    std::ofstream(path("t.txt")) << "# korvan port trace 1\n1000 1\n51000 0\n52000 2\n54000 0\n94000 4\n144000 0\n";
    const Outcome decode = korvan("decode --stats t.txt");
    EXPECT_EQ(decode.status, 1);
    EXPECT_NE(decode.out.find("0.054000 rejected: units pulse of 2000 us, accepted 800..1500 us"), std::string::npos)
        << decode.out;
    EXPECT_EQ(decode.out.find("device"), std::string::npos);
}

struct BadInput {
    const char* name;
    const char* args;  // after "decode "
    int status;
    const char* message;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class DecodeRefuses : public KorvanRun, public ::testing::WithParamInterface<BadInput> {};

// Each gets one line naming the input and what is wrong, at once (a FIFO or a device is
// never opened, so nothing waits): 2 when it cannot be read as a file, 1 when it is read
// but is not a trace.
TEST_P(DecodeRefuses, WithOneLineAndItsStatus)
{
    std::filesystem::create_directory(path("dir"));
    // Nothing writes to this FIFO, so opening it for reading would block, and the test would hang
    // rather than fail.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::ofstream(path("notes.txt")) << "hello\n";
    const Outcome decode = korvan(std::string("decode ") + GetParam().args);
    EXPECT_EQ(decode.status, GetParam().status) << decode.err;
    EXPECT_EQ(decode.err, std::string("korvan decode: ") + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Decode, DecodeRefuses,
    ::testing::Values(
        BadInput{"Missing", "missing.txt", 2, "cannot read missing.txt: No such file or directory"},
        BadInput{"Directory", "dir", 2, "cannot read dir: it is a directory, not a trace"},
        BadInput{"Device", "/dev/zero", 2, "cannot read /dev/zero: it is a device, not a trace"},
        BadInput{"Fifo", "fifo", 2,
                 "cannot read fifo: it is a FIFO or socket: to read a pipe, give it on standard input (korvan decode - < "
                 "fifo)"},
        BadInput{"DeviceOnStandardInput", "- </dev/zero", 2, "cannot read standard input: it is a device, not a trace"},
        BadInput{"NotATrace", "notes.txt", 1, "notes.txt: neither a korvan port trace nor a Value Change Dump"},
        BadInput{"NotATraceOnStandardInput", "- <notes.txt", 1,
                 "standard input: neither a korvan port trace nor a Value Change Dump"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodeTest, WithoutAnInputIsStatus2) { EXPECT_EQ(korvan("decode").status, 2); }

TEST_F(DecodeTest, ReadsStandardInputFromAPipeOrAFile)
{
    ASSERT_EQ(korvan("send 7 on --port none --trace t.txt --virtual-clock").status, 0);
    // KORVAN_BINARY has to be a string literal for this joining to work. The status of a pipeline
    // is that of its last command, here decode and not cat.
    for (const char* command : {"cat t.txt | " KORVAN_BINARY " decode -", KORVAN_BINARY " decode - <t.txt"}) {
        const Outcome decode = shell(command);
        EXPECT_EQ(decode.status, 0) << command << "\n" << decode.err;
        EXPECT_EQ(decode.out, "0.000000 device 7 on\n") << command;
    }
}

// Everything before the damage is decoded and checked, and the damage is named.
TEST_F(DecodeTest, ATraceCutShortOrDamagedIsDecodedUpToTheDamageWithStatus1)
{
    ASSERT_EQ(korvan("send 12 on --port none --trace t.txt --virtual-clock").status, 0);
    ASSERT_EQ(korvan("send 3 off --port none --trace u.txt --virtual-clock").status, 0);
    const std::string first = read(path("t.txt"));
    std::string second = read(path("u.txt"));
    // Drops the header, which must be a single line: a rest of it would stop the number reading
    // below at once and leave shifted empty.
    second = second.substr(second.find('\n') + 1);
    std::string shifted;  // the second command 200 ms after the first
    std::istringstream lines(second);
    // Times are in microseconds, so 50000 becomes 250000. The first frame, with two units and one
    // tens, takes 50000 + 3 x 2000 + 40000 + 50000 = 146000, so the second starts 54000 after its
    // end.
    for (std::int64_t t = 0, v = 0; lines >> t >> v;)
        shifted += std::to_string(t + 200000) + " " + std::to_string(v) + "\n";
    const std::string both = first + shifted;
    // The search starts at size - 2 to pass over the final newline, and so finds the one before
    // the last line.
    const std::size_t lastLine = both.find_last_of('\n', both.size() - 2) + 1;

    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // The first case loses the final newline and the digit before it; in the second, a line with a
    // letter in its time replaces the last one. Either way the second frame stays unfinished.
    const Case cases[] = {
        {"cut in its last line", both.substr(0, both.size() - 2),
         "is cut short (the trace ends without a line end)"},
        {"a damaged line in the second frame", both.substr(0, lastLine) + "2000x0 0\n", "not \"TIME VALUE\""},
    };
    for (const Case& c : cases) {
        std::ofstream(path("cut.txt"), std::ios::binary) << c.text;
        const Outcome decode = korvan("decode --stats cut.txt");
        EXPECT_EQ(decode.status, 1) << c.name;
        EXPECT_EQ(decode.out.rfind("0.000000 device 12 on\n", 0), 0u) << c.name << "\n" << decode.out;
        EXPECT_NE(decode.out.find("rejected: the record ends"), std::string::npos) << c.name << "\n" << decode.out;
        // Two start pulses: the unfinished frame is measured as far as it goes.
        EXPECT_NE(decode.out.find("start pulse          2    50000"), std::string::npos) << c.name << "\n" << decode.out;
        EXPECT_NE(decode.err.find(c.message), std::string::npos) << c.name << "\n" << decode.err;
        EXPECT_EQ(decode.err.find("\n"), decode.err.size() - 1) << "one line: " << decode.err;
    }
}

// A VCD that sigrok has read and written again decodes to the same commands at the same
// times (sigrok counts from the first time stamp, which the virtual clock puts at 0): its
// header lines, its one line per time stamp and its own names are read.
TEST_F(DecodeTest, ReadsTheVcdSigrokWritesBack)
{
    // The shell's status is 0 only if it finds the program; a machine without it skips the test
    // instead of failing it.
    if (std::system("command -v sigrok-cli >/dev/null") != 0)
        GTEST_SKIP() << "sigrok-cli is not installed";
    ASSERT_EQ(korvan("send 12 on --port none --virtual-clock --vcd t.vcd").status, 0);
    const Outcome sigrok = shell("sigrok-cli -I vcd -i t.vcd -O vcd -o back.vcd");
    ASSERT_EQ(sigrok.status, 0) << sigrok.err;
    const Outcome back = korvan("decode back.vcd");
    EXPECT_EQ(back.status, 0) << back.err << back.out;
    EXPECT_EQ(back.out, "0.000000 device 12 on\n");
}

}  // namespace
}  // namespace korvan
