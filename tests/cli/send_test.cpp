/*
 * Runs the built binary's send command as a user would and checks what it leaves behind: exit
 * status, messages on stderr, trace and VCD files, and the records in commands.log. Several tests
 * feed the trace back through decode, so the sender's output is judged by the frames that can be
 * read from it. The statuses keep one meaning throughout: 2 for arguments or settings that are
 * refused, 3 for a port or trace that fails, and 1 from decode for a malformed frame. A group of
 * tests swaps in a settings file with device names, and one forks the binary itself because it has
 * to signal it mid-pulse.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

#include "run_fixture.h"

namespace korvan {
namespace {

using SendTest = KorvanRun;

TEST_F(SendTest, SimDecodesWhatSendSentAndDecodeReadsItBack)
{
    const Outcome send = korvan("send 7 on --port sim --trace t.txt --virtual-clock");
    EXPECT_EQ(send.status, 0) << send.err;
    // The newline straight after "on" keeps this from matching the confirmation checked next,
    // which goes on with "simulated". The line must therefore come from the simulated receiver.
    EXPECT_NE(send.err.find("device 7 on\n"), std::string::npos) << send.err;
    EXPECT_NE(send.err.find("device 7 on simulated on sim (the receiver model): no equipment was switched\n"),
              std::string::npos)
        << "the confirmation is a message: " << send.err;
    EXPECT_EQ(send.out, "") << "stdout carries results only";
    // rfind with position 0 can only match at the start, so this is a "starts with" test. A trace
    // that was never created reads as an empty string and fails it.
    EXPECT_EQ(read(path("t.txt")).rfind("# korvan port trace 1\n", 0), 0u);

    const Outcome decode = korvan("decode t.txt");
    EXPECT_EQ(decode.status, 0) << decode.out;
    EXPECT_NE(decode.out.find(" device 7 on\n"), std::string::npos) << decode.out;

    // The log lies under state/ because the fixture points XDG_STATE_HOME there. The check stops
    // at the opening quote of user, since that value depends on who runs the test.
    const std::string log = read(path("state/korvan/commands.log"));
    EXPECT_NE(log.find(" device=7 command=on origin=\"command line\" backend=\"sim\" user=\""), std::string::npos)
        << log;
    EXPECT_NE(log.find(" outcome=\"simulated\"\n"), std::string::npos) << log;
}

TEST_F(SendTest, AllSendsDevices0To19)
{
    // One run writes both formats, so decode must find the same twenty commands in the trace and
    // in the VCD.
    const Outcome send = korvan("send all off --port none --trace t.txt --vcd t.vcd --verbose --virtual-clock");
    EXPECT_EQ(send.status, 0) << send.err;
    EXPECT_NE(send.err.find("korvan: port none"), std::string::npos);
    for (const char* trace : {"t.txt", "t.vcd"}) {
        const Outcome decode = korvan(std::string("decode ") + trace);
        EXPECT_EQ(decode.status, 0) << decode.out;
        std::string expected;
        std::istringstream lines(decode.out);
        int device = 0;
        for (std::string line; std::getline(lines, line); ++device)
            EXPECT_NE(line.find(" device " + std::to_string(device) + " off"), std::string::npos) << line;
        // Without this count an empty or short output would pass, as the loop checks only the
        // lines it gets.
        EXPECT_EQ(device, 20) << trace;
    }
}

// One refused command line. The arguments are spliced into a shell command, so quoting in them is
// the shell's: '' reaches korvan as an empty argument.
struct BadArguments {
    // Becomes the end of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    const char* args;
    const char* message;
};

// GoogleTest finds this by the argument's namespace and prints the case's name on failure;
// otherwise it would dump the struct's bytes.
void PrintTo(const BadArguments& c, std::ostream* os) { *os << c.name; }

class SendRefuses : public KorvanRun, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(SendRefuses, WithStatus2AndSendsNothing)
{
    const Outcome send = korvan(std::string("send ") + GetParam().args + " --port sim --trace t.txt");
    EXPECT_EQ(send.status, 2);
    EXPECT_NE(send.err.find(GetParam().message), std::string::npos) << send.err;
    // The run asks for a trace, so its absence shows that the refusal comes before any output file
    // is created.
    EXPECT_FALSE(std::filesystem::exists(path("t.txt")));
    EXPECT_EQ(send.out, "");
}

// Device numbers end at 32767, so 32768 is the first one refused and 99999 is well beyond. "+7"
// and "7x" show that the whole text must be plain digits, not merely something a number parser
// would accept.
INSTANTIATE_TEST_SUITE_P(
    Send, SendRefuses,
    ::testing::Values(BadArguments{"Empty", "'' on", "is not a device"}, BadArguments{"Letters", "abc on", "is not a device"},
                      BadArguments{"Negative", "-1 on", "is not a device"}, BadArguments{"Trailing", "7x on", "is not a device"},
                      BadArguments{"TooLarge", "99999 on", "is not a device"},
                      BadArguments{"JustTooLarge", "32768 on", "is not a device"},
                      BadArguments{"Sign", "+7 on", "is not a device"},
                      BadArguments{"BadCommand", "7 maybe", "is not a command"},
                      BadArguments{"MissingCommand", "7", "COMMAND is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// Several devices go in one sequence, in the order given, as a group's do; names from
// [devices] stand for their numbers.
class SendDevicesTest : public KorvanRun {
protected:
    void SetUp() override
    {
        // Must come first: it creates dir_, on which every path() below is built.
        KorvanRun::SetUp();
        std::filesystem::create_directories(path("config/korvan"));
        // "spare" and "Spare" differ only in case on purpose: the test of ambiguous names needs
        // two devices that a search ignoring case cannot tell apart.
        writeSettings("config/korvan/korvan.toml",
                      "[devices]\n7 = \"Pump 1\"\n8 = \"Pump 2\"\n12 = \"Valve\"\n20 = \"spare\"\n21 = \"Spare\"\n");
    }
    // The commands decoded from a trace, one line each ("device 7 on").
    std::string decoded(const std::string& trace)
    {
        // The status is not checked here. A failed decode yields too few lines, and the caller's
        // comparison then shows it. Lines without " device " are dropped, and the text before the
        // word is cut off.
        const Outcome decode = korvan("decode " + trace);
        std::istringstream lines(decode.out);
        std::string commands;
        for (std::string line; std::getline(lines, line);)
            if (const auto at = line.find(" device "); at != std::string::npos)
                commands += line.substr(at + 1) + "\n";
        return commands;
    }
};

TEST_F(SendDevicesTest, SendsEveryDeviceGivenInOrderByNumberOrName)
{
    // The numbers 12, 7, 8 are neither ascending nor descending, so any sorting on the way would
    // show in the decoded trace. A name stands between two numbers to prove that the forms mix.
    const Outcome send = korvan("send 12 'Pump 1' 8 on --port none --trace t.txt --virtual-clock");
    ASSERT_EQ(send.status, 0) << send.err;
    EXPECT_EQ(decoded("t.txt"), "device 12 on\ndevice 7 on\ndevice 8 on\n");
    EXPECT_NE(send.err.find("devices 12 (Valve), 7 (Pump 1) and 8 (Pump 2) on simulated on none"), std::string::npos)
        << send.err;
    const std::string log = read(path("state/korvan/commands.log"));
    // Each device of the sequence has a record of its own; their order in the log is not checked.
    for (const char* device : {"device=12 command=on", "device=7 command=on", "device=8 command=on"})
        EXPECT_NE(log.find(std::string(device) + " origin=\"command line\""), std::string::npos) << log;

    const Outcome one = korvan("send 'pump 2' off --port none --trace one.txt --virtual-clock");
    ASSERT_EQ(one.status, 0) << one.err << "a name in any case";
    EXPECT_EQ(decoded("one.txt"), "device 8 off\n");
    EXPECT_NE(one.err.find("device 8 (Pump 2) off simulated"), std::string::npos) << one.err;
}

TEST_F(SendDevicesTest, ANameOfNoDeviceOrOfSeveralIsRefusedWithTheNearest)
{
    struct Case {
        const char* args;
        const char* message;
    };
    // The second case puts a valid 7 before the misspelt name: one bad device refuses the whole
    // command, and 7 is not sent either. In the third, two names match when case is ignored and
    // neither matches exactly, so korvan asks for the number.
    const Case cases[] = {
        {"'Pmp 1' on", "\"Pmp 1\" is not a device: give a whole number from 0 to 32767 or a name of [devices]; "
                       "the nearest are \"Pump 1\" (7), \"Pump 2\" (8)"},
        {"7 Vlave on", "\"Vlave\" is not a device: give a whole number from 0 to 32767 or a name of [devices]; "
                       "the nearest is \"Valve\" (12)"},
        {"SPARE on", "\"SPARE\" names more than one device: \"spare\" (20), \"Spare\" (21); give the number"},
    };
    for (const Case& c : cases) {
        const Outcome send = korvan(std::string("send ") + c.args + " --port none --trace t.txt");
        EXPECT_EQ(send.status, 2) << c.args;
        EXPECT_NE(send.err.find(c.message), std::string::npos) << c.args << ": " << send.err;
        EXPECT_FALSE(std::filesystem::exists(path("t.txt"))) << "nothing sent for " << c.args;
    }
    // "Spare" also matches two names when case is ignored, but the exact one wins and gives 21.
    // The loop has just shown that t.txt does not exist, so the trace decoded next is this run's.
    EXPECT_EQ(korvan("send Spare on --port none --trace t.txt --virtual-clock").status, 0) << "an exact match";
    EXPECT_EQ(decoded("t.txt"), "device 21 on\n");
}

TEST_F(SendTest, OnTheRealClockVerboseSaysWhatTheSenderObtained)
{
    const Outcome send = korvan("send 1 on --port none --verbose");
    EXPECT_EQ(send.status, 0);
    // Only the word is looked for, so the test does not depend on which scheduling the machine
    // grants.
    EXPECT_NE(send.err.find("scheduling"), std::string::npos) << send.err;
}

TEST_F(SendTest, TheVirtualClockIsNotForARealPort)
{
    // Status 2 rather than 3: the combination is refused as a bad argument, not as a port that
    // failed to open, so the result does not depend on the machine's hardware.
    EXPECT_EQ(korvan("send 1 on --port ieee1284:parport0 --virtual-clock").status, 2);
    EXPECT_EQ(korvan("send 1 on --virtual-clock").status, 2) << "the default port is auto";
}

TEST_F(SendTest, ThePortOfTheSettingsIsUsedUnlessTheCommandLineSaysOtherwise)
{
    std::filesystem::create_directories(path("config/korvan"));
    writeSettings("config/korvan/korvan.toml", "port = \"none\"\n");
    EXPECT_NE(korvan("send 3 on").err.find("simulated on none"), std::string::npos);
    EXPECT_NE(korvan("send 3 on --port sim").err.find("simulated on sim"), std::string::npos);
    // The array is never closed, so the file is not valid TOML. writeSettings gives it private
    // permissions, which leaves the content as the reason for the refusal. The relative name works
    // because the command runs in the test's directory.
    writeSettings("bad.toml", "port = [\n");
    EXPECT_EQ(korvan("send 3 on --config bad.toml").status, 2);
}

TEST_F(SendTest, APortThatCannotBeOpenedIsStatus3AndNoSuccess)
{
    // With a real port the sends below could open it and drive whatever is attached.
    if (std::filesystem::exists("/dev/parport0"))
        GTEST_SKIP() << "this machine has a parallel port";
    for (const char* port : {"ieee1284:parport0", "ieee1284:0x378"}) {
        const Outcome send = korvan(std::string("send 7 on --port ") + port);
        EXPECT_EQ(send.status, 3) << port;
        EXPECT_NE(send.err.find("ieee1284:"), std::string::npos) << send.err;
        // Guards against a success message printed beside the error.
        EXPECT_EQ(send.err.find(" sent on"), std::string::npos) << send.err;
    }
    EXPECT_NE(korvan("send 7 on --port ieee1284:parport0").err.find("knows no such port"), std::string::npos);
    EXPECT_NE(korvan("send 7 on --port ieee1284:0x378").err.find("cannot open: Error initialising port"),
              std::string::npos);
}

// A script that asks for whatever port there is must never be told that the plant was
// switched when there was none.
TEST_F(SendTest, AutoWithoutAPortSwitchesNothingAndSaysSo)
{
    if (std::filesystem::exists("/dev/parport0"))
        GTEST_SKIP() << "this machine has a parallel port";
    // A group of one device, 5: the sum below counts a single record for each group command, so -1
    // adds none.
    std::ofstream(path("pumps.data")) << " 5 -1";
    // The port is given after the command, before it, or not at all; auto is the default, so all
    // six must end alike.
    for (const char* args : {"send 2 off --port auto --trace t.txt", "send all on", "--port auto send 7 on",
                             "send 3 4 on", "group pumps on --port auto", "group pumps off"}) {
        const Outcome run = korvan(args);
        EXPECT_EQ(run.status, 3) << args;
        EXPECT_NE(run.err.find("nothing was switched"), std::string::npos) << args << ": " << run.err;
        EXPECT_NE(run.err.find("give --port sim"), std::string::npos) << args << ": " << run.err;
        EXPECT_EQ(run.out, "") << args;
    }
    EXPECT_FALSE(std::filesystem::exists(path("t.txt")));
    // Each command asked for has its record all the same: 1 + 20 + 1 + 2 + 1 + 1.
    std::ifstream log(path("state/korvan/commands.log"));
    int records = 0;
    for (std::string line; std::getline(log, line); ++records) {
        // The record keeps the name that was asked for, "auto", as no actual port was opened to
        // take its place.
        EXPECT_NE(line.find(" backend=\"auto\" user="), std::string::npos) << line;
        EXPECT_NE(line.find(" outcome=\"failed: the port did not open: "), std::string::npos) << line;
    }
    EXPECT_EQ(records, 26);
}

TEST_F(SendTest, AnUnwritableTraceIsStatus3)
{
    const Outcome send = korvan("send 7 on --port none --trace no/such/dir/t.txt");
    EXPECT_EQ(send.status, 3);
    EXPECT_NE(send.err.find("cannot create the trace no/such/dir/t.txt"), std::string::npos) << send.err;
}

TEST_F(SendTest, ATraceBeyondTheFileSizeLimitFailsTheSendInsteadOfKillingIt)
{
    // The shell lowers its own file size limit and the binary inherits it. Writing past the limit
    // raises SIGXFSZ, which kills a process by default; where the signal is ignored or handled,
    // the write fails with "File too large" instead, and that can be reported.
    const Outcome send = shell("ulimit -f 1; " + std::string(KORVAN_BINARY) + " send all on --port none --trace t.txt --virtual-clock");
    EXPECT_EQ(send.status, 3) << "not killed by SIGXFSZ: " << send.err;
    EXPECT_NE(send.err.find("NOT sent: cannot write the trace t.txt: File too large"), std::string::npos) << send.err;
    EXPECT_EQ(send.out, "");
}

TEST_F(SendTest, SigrokReadsTheVcdWithTheSameValueChanges)
{
    if (std::system("command -v sigrok-cli >/dev/null") != 0)
        GTEST_SKIP() << "sigrok-cli is not installed";
    // Trace and VCD come from the same run, so their times must agree to the microsecond even
    // though the real clock is used.
    ASSERT_EQ(korvan("send 12 on --port none --trace t.txt --vcd t.vcd").status, 0);
    const Outcome sigrok = shell("sigrok-cli -I vcd -i t.vcd -O csv");
    ASSERT_EQ(sigrok.status, 0) << sigrok.err;

    // sigrok gives one row a microsecond from the first time stamp on, the channels in the
    // order of declaration: data[7..0], d0, d1, d2.
    std::vector<std::pair<int, std::int64_t>> fromSigrok;  // value, microseconds held
    std::istringstream rows(sigrok.out);
    for (std::string row; std::getline(rows, row);) {
        // Skips blank lines, sigrok's ';' comments and a header of channel names; sample rows
        // start with a 0 or 1.
        if (row.empty() || row[0] == ';' || !std::isdigit(static_cast<unsigned char>(row[0])))
            continue;
        int value = 0;
        // Digits stand at even columns with commas between, the highest bit first, so bit b is at
        // column 2 * (7 - b). For the value 4, bit 2 is the '1' at column 10.
        for (int bit = 0; bit < 8; ++bit)
            value |= (row[static_cast<std::size_t>(2 * (7 - bit))] - '0') << bit;
        // Columns 16, 18 and 20 are d0, d1 and d2, which must repeat the three lowest data bits.
        const int lines = (row[16] - '0') | (row[18] - '0') << 1 | (row[20] - '0') << 2;
        ASSERT_EQ(lines, value & 7) << row;
        // Folds equal rows into one entry and counts them, a row being a microsecond: rows 0, 0,
        // 4, 4, 4 become {0, 2} and {4, 3}.
        if (fromSigrok.empty() || fromSigrok.back().first != value)
            fromSigrok.push_back({value, 0});
        ++fromSigrok.back().second;
    }

    std::vector<std::pair<int, std::int64_t>> fromTrace;
    std::istringstream lines(read(path("t.txt")));
    // peek leaves the first character of a data line unread, so only the '#' lines at the head are
    // consumed.
    for (std::string comment; lines.peek() == '#';)
        std::getline(lines, comment);
    std::int64_t t = 0, previous = -1;
    for (int value; lines >> t >> value;) {
        // How long a value was held is known only when the next line comes: a 1 at time 100
        // followed by a 0 at 150 was held for 50.
        if (!fromTrace.empty())
            fromTrace.back().second = t - previous;
        fromTrace.push_back({value, 0});
        previous = t;
    }
    // The closing 0 is shown too, up to the dump's last time stamp 10 ms later.
    ASSERT_EQ(fromTrace.back().first, 0);
    fromTrace.back().second = 10000;
    // The loop indexes both lists with one counter, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(fromSigrok.size(), fromTrace.size());
    for (std::size_t i = 0; i < fromTrace.size(); ++i) {
        EXPECT_EQ(fromSigrok[i].first, fromTrace[i].first) << "change " << i;
        EXPECT_EQ(fromSigrok[i].second, fromTrace[i].second) << "change " << i;
    }
}

TEST_F(SendTest, SigtermInAPulseLeavesTheLinesAtZero)
{
    const std::string trace = path("t.txt");
    // The fixture's korvan() waits for the command to end and hides its process id; this test
    // needs the id while the send is running.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("XDG_STATE_HOME", path("state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", path("runtime").c_str(), 1);
        execl(KORVAN_BINARY, KORVAN_BINARY, "send", "all", "on", "--port", "none", "--trace", trace.c_str(), "--vcd",
              path("t.vcd").c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the test process's exit
        // handlers or flushing its copied buffers in the child.
        _exit(127);
    }
    // Wait until some frames are out and a 50 ms pulse (start or command) is on the lines.
    auto lastValue = [](const std::string& text) {
        // Starting at size - 2 steps over the final newline to find the one before the last line.
        // For texts shorter than two characters the subtraction wraps to a huge position, which
        // find_last_of accepts, and the next line returns -1.
        const std::size_t start = text.find_last_of('\n', text.size() - 2);
        return text.size() < 2 || text.back() != '\n' || start == std::string::npos ? -1
                                                                                 : std::atoi(text.c_str() + text.find(' ', start) + 1);
    };
    // Polls for at least 4 seconds (20000 times 200 microseconds), then sends the signal whatever
    // the trace shows, so a stuck sender cannot hang this loop.
    for (int i = 0; i < 20000; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::string text = read(trace);
        const int value = lastValue(text);
        if (text.size() > 300 && (value == 1 || value == 4))
            break;
    }
    kill(child, SIGTERM);
    int status = 0;
    // Once the child is reaped it can write no more, so the files read below are final.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "ended by the signal, as a shell's 143";
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    const std::string text = read(trace);
    ASSERT_GT(text.size(), 300u);
    const std::string last = text.substr(text.find_last_of('\n', text.size() - 2) + 1);
    EXPECT_EQ(last.substr(last.find(' ')), " 0\n") << last;
    const Outcome decode = korvan("decode t.txt");
    EXPECT_EQ(decode.status, 1) << "the cut frame is malformed";
    const std::string vcd = read(path("t.vcd"));
    // Eleven changes to 0 under one time stamp, for the eight data bits and the three d lines,
    // then a last time stamp with nothing after it.
    EXPECT_TRUE(std::regex_search(vcd, std::regex("\n#[0-9]+\n0%\n0&\n0'\n0\\(\n0\\)\n0\\*\n0\\+\n0,\n0-\n0\\.\n0/\n"
                                                  "#[0-9]+\n$")))
        << "the VCD ends with every line at 0, then its closing time stamp: " << vcd.substr(vcd.size() - 80);
}

}  // namespace
}  // namespace korvan
