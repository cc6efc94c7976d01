/*
 * Plays timed writes and compares what the trace sinks leave behind, byte for byte where the
 * format matters. The fixture installs a virtual clock; a test moves it and writes, and the sinks,
 * behind a TracedPort or called directly, turn the writes into text or VCD records. The two
 * longest tests bring a trace to its end with a file size limit and with a full pipe, and fork so
 * that limits and inherited state can be tried apart from the test process. The simulated receiver
 * is driven by the same clock, because its pulses are told apart by when they start and end.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "port/NullPort.h"
#include "port/SimPort.h"
#include "port/TextTrace.h"
#include "port/TraceReader.h"
#include "port/TracedPort.h"
#include "port/VcdTrace.h"

namespace korvan {
namespace {

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = std::filesystem::temp_directory_path() / ("korvan-trace-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        setClock(&clock_);
    }
    void TearDown() override
    {
        // The global clock points at a member of this fixture, so it has to be let go before the
        // fixture is destroyed.
        setClock(nullptr);
        std::filesystem::remove_all(dir_);
    }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // A file that cannot be opened reads as an empty string, so a missing trace shows up as a
    // failed comparison in the caller.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Writes value at each time through a traced backend.
    void play(ParallelPort& port, std::initializer_list<std::pair<std::int64_t, int>> writes)
    {
        // Times may repeat, as 142010 does below, which puts several writes on one time stamp. A
        // failed assertion leaves only this function; the calling test goes on.
        for (auto [t, v] : writes) {
            clock_.advanceTo(t);
            ASSERT_EQ(port.write(static_cast<std::uint8_t>(v)), std::nullopt);
        }
    }

    // Static, so that open<TextTrace> and open<VcdTrace> share one plain function pointer type and
    // can stand in the tables of cases below. If create gave an error instead, the expectation
    // notes it and std::get then throws, which ends the test.
    template <class T>
    static std::unique_ptr<TraceSink> open(const std::string& path)
    {
        auto opened = T::create(path);
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<T>>(opened));
        return std::move(std::get<std::unique_ptr<T>>(opened));
    }

    std::filesystem::path dir_;
    VirtualClock clock_;
};

TEST_F(TraceTest, BothTracesRecordEveryWriteAtItsTime)
{
    std::vector<std::unique_ptr<TraceSink>> traces;
    traces.push_back(open<TextTrace>(path("t.txt")));
    traces.push_back(open<VcdTrace>(path("t.vcd")));
    TracedPort port(std::make_unique<NullPort>(), std::move(traces));
    EXPECT_EQ(port.name(), "none");
    // The last two writes repeat the value 1 at one time: the text trace keeps both lines, the VCD
    // has nothing to add for the second.
    play(port, {{0, 0}, {10, 1}, {50010, 0}, {51010, 3}, {52010, 0}, {92010, 5}, {142010, 0}, {142010, 1}, {142010, 1}});
    port.emergencyZero();

    // The port is still alive here, so the records must reach the file as they are made and not
    // when the sink is destroyed.
    EXPECT_EQ(read(path("t.txt")),
              "# korvan port trace 1\n0 0\n10 1\n50010 0\n51010 3\n52010 0\n92010 5\n142010 0\n142010 1\n142010 1\n"
              "142010 0\n");
    const std::string vcd = read(path("t.vcd"));
    EXPECT_TRUE(std::regex_search(vcd, std::regex("^\\$comment wall clock at time 0: "
                                                  "20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"
                                                  "\\.[0-9]{6}Z \\$end\n")))
        << vcd;
    // data [7] first: GTKWave makes a bus of the bits in their order of declaration.
    EXPECT_NE(vcd.find("$timescale 1 us $end\n$scope module port $end\n"
                       "$var wire 1 , data [7] $end\n$var wire 1 + data [6] $end\n$var wire 1 * data [5] $end\n"
                       "$var wire 1 ) data [4] $end\n$var wire 1 ( data [3] $end\n$var wire 1 ' data [2] $end\n"
                       "$var wire 1 & data [1] $end\n$var wire 1 % data [0] $end\n"
                       "$var wire 1 - d0 $end\n$var wire 1 . d1 $end\n$var wire 1 / d2 $end\n"),
              std::string::npos)
        << vcd;
    // data[0..2] are % & ', d0..d2 are - . /; only the bits that change are written.
    EXPECT_EQ(vcd.substr(vcd.find("$enddefinitions $end\n") + 21),
              "#0\n0%\n0&\n0'\n0(\n0)\n0*\n0+\n0,\n0-\n0.\n0/\n"
              "#10\n1%\n1-\n"
              "#50010\n0%\n0-\n"
              "#51010\n1%\n1&\n1-\n1.\n"
              "#52010\n0%\n0&\n0-\n0.\n"
              "#92010\n1%\n1'\n1-\n1/\n"
              "#142010\n0%\n0'\n0-\n0/\n1%\n1-\n"
              "#142010\n0%\n0&\n0'\n0(\n0)\n0*\n0+\n0,\n0-\n0.\n0/\n"  // the emergency zero: every bit
              "#152010\n");  // and the end, after it
}

// Viewers show a value only up to the last time stamp: the final 0 needs one after it.
TEST_F(TraceTest, TheVcdEndsAWhileAfterItsLastChange)
{
    {
        // The inner scope destroys the port and its sink before the file is read. With no
        // emergency zero here, it is that destruction which adds the end stamp, 20 + 10000 =
        // 10020.
        std::vector<std::unique_ptr<TraceSink>> traces;
        traces.push_back(open<VcdTrace>(path("t.vcd")));
        TracedPort port(std::make_unique<NullPort>(), std::move(traces));
        play(port, {{0, 0}, {10, 1}, {20, 0}});
    }
    const std::string vcd = read(path("t.vcd"));
    EXPECT_TRUE(vcd.ends_with("\n#20\n0%\n0-\n#10020\n")) << vcd;
}

TEST_F(TraceTest, OnTheRealClockTheHeaderSaysTheWallClockAtTimeZeroAndDecodeSkipsIt)
{
    {
        // The third argument is the wall clock at time 0, in microseconds since 1970. The record's
        // own time, 10, stays relative to it and is written unchanged.
        auto opened = TextTrace::create(path("t.txt"), {}, 1'797'920'869'123'456);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TextTrace>>(opened));
        ASSERT_EQ(std::get<std::unique_ptr<TextTrace>>(opened)->record(10, 1), std::nullopt);
    }
    const std::string text = read(path("t.txt"));
    EXPECT_EQ(text, "# korvan port trace 1\n# wall clock at time 0: 2026-12-22T06:27:49.123456Z\n10 1\n");
    const auto samples = readTrace(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<TraceSample>>(samples));
    EXPECT_EQ(std::get<std::vector<TraceSample>>(samples).size(), 1u);
}

TEST(UtcText, KeepsEveryMicrosecondAndItsLeadingZeros)
{
    // Times before 1970 must round down: -1 is the last microsecond of the second before, not a
    // negative fraction of second 0.
    EXPECT_EQ(utcText(0), "1970-01-01T00:00:00.000000Z");
    EXPECT_EQ(utcText(1'797'920'869'000'042), "2026-12-22T06:27:49.000042Z");
    EXPECT_EQ(utcText(-1), "1969-12-31T23:59:59.999999Z");
}

TEST_F(TraceTest, AnUnwritableTraceIsAnError)
{
    // /dev/full can be opened but refuses every write, so create has to write its header before it
    // returns for this error to be seen. The explicit std::string gives both pairs the same type,
    // as the list requires.
    for (const auto& [file, why] : {std::pair{path("no/such/dir/t.txt"), "No such file or directory"},
                                    std::pair{std::string("/dev/full"), "No space left on device"}}) {
        auto opened = TextTrace::create(file);
        ASSERT_TRUE(std::holds_alternative<PortError>(opened)) << file;
        EXPECT_NE(std::get<PortError>(opened).message.find(why), std::string::npos) << file;
    }
}

// A file that cannot grow any more (a full disk, here a file size limit in a child process)
// keeps only whole records: the one cut part-way is taken back, and nothing follows it.
TEST_F(TraceTest, ARecordThatCannotBeWrittenWholeIsTakenBack)
{
    // Up to 100 records, one each millisecond, stopping at the first error. Values run 0 to 6 and
    // start again, so neighbours always differ and the VCD has a change to write every time.
    const auto records = [](TraceSink& trace, const std::function<void()>& afterEach) {
        std::optional<PortError> error;
        for (std::int64_t t = 0; !error && t < 100000; t += 1000) {
            error = trace.record(t, static_cast<std::uint8_t>(t / 1000 % 7));
            afterEach();
        }
        return error;
    };
    struct Case {
        const char* name;
        std::unique_ptr<TraceSink> (*open)(const std::string&);
    };
    for (const Case& c : {Case{"text", &TraceTest::open<TextTrace>}, Case{"vcd", &TraceTest::open<VcdTrace>}}) {
        // Where each record ends, without a limit.
        const std::string whole = path("whole");
        // Sizes after each record of an unlimited run. The text header is 22 bytes, the first
        // record 4, the next nine 7 each and the later ones 8, so the ends run 26, 33 and on to
        // 809.
        std::set<std::uintmax_t> recordEnds;
        {
            std::unique_ptr<TraceSink> trace = c.open(whole);
            records(*trace, [&] { recordEnds.insert(std::filesystem::file_size(whole)); });
        }
        const std::string file = path(c.name);
        const std::string why = path("why.txt");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The default action of SIGXFSZ would kill the child at the limit. Ignored, it lets
            // the write fail with "File too large", the error under test.
            std::signal(SIGXFSZ, SIG_IGN);
            // For the text trace, 76 of the 8-byte records end at 89 + 608 = 697 and the next
            // would end at 705. Only 3 of its bytes fit under 700, so it is cut part-way and the
            // file must go back to 697.
            const rlimit limit{700, 700};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::unique_ptr<TraceSink> trace = c.open(file);
            const std::optional<PortError> error = records(*trace, [] {});
            const bool refusesLater = trace->record(200000, 1).has_value();
            trace->emergencyZero(300000);
            // The temporary stream is destroyed at the end of this statement, which flushes the
            // message; _exit flushes nothing. It also keeps the child from running TearDown and
            // removing files the parent is about to read.
            std::ofstream(why) << (error ? error->message : "no error");
            _exit(refusesLater ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": a later record was written";
        EXPECT_NE(read(why).find("cannot write the trace " + file + ": File too large"), std::string::npos)
            << read(why);
        // The two differ only in the wall clock of their headers.
        const auto withoutWallClock = [](const std::string& trace) {
            return std::regex_replace(trace, std::regex("wall clock at time 0: [^ \n]*"), "wall clock");
        };
        const std::string text = read(file);
        // A trace that gave up after its first record would pass the two checks below, so it must
        // have come near the limit.
        EXPECT_GT(text.size(), 500u) << c.name;
        // The longer file is cut to size before the wall clocks are taken out, which lines up
        // because the stamps have a fixed width.
        EXPECT_EQ(withoutWallClock(text), withoutWallClock(read(whole).substr(0, text.size()))) << c.name;
        EXPECT_TRUE(recordEnds.count(text.size())) << c.name << ": cut inside a record: ..."
                                                   << text.substr(text.size() - 20);
    }
}

// A reader that stops taking the trace (a full pipe) ends the trace: no write waits for it,
// none fails, the pipe holds whole records only, and a forked process (the guardian) writes
// nothing after the end either. Standard output is reopened for it, so the descriptor the
// program was given stays blocking.
TEST_F(TraceTest, AReaderThatStopsTakingTheTraceEndsTheTraceNeverTheWrites)
{
    struct Case {
        const char* name;
        std::unique_ptr<TraceSink> (*open)(const std::string&);
        bool standardOutput;
    };
    for (const Case& c : {Case{"text", &TraceTest::open<TextTrace>, false}, Case{"vcd", &TraceTest::open<VcdTrace>, false},
                          Case{"text on standard output", &TraceTest::open<TextTrace>, true}}) {
        const std::string fifo = path("stalled.fifo");
        std::filesystem::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The reader comes first and does not block: a FIFO opened for writing would otherwise
        // wait for one, and the draining loop below could never find the pipe empty and stop.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        // The text records of the loop below come to 8893 bytes, more than twice this, so the pipe
        // fills well before the loop ends.
        ASSERT_GT(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
        const int savedOut = dup(STDOUT_FILENO);
        if (c.standardOutput) {
            const int writer = ::open(fifo.c_str(), O_WRONLY);
            dup2(writer, STDOUT_FILENO);
            ::close(writer);
        }
        std::unique_ptr<TraceSink> trace = c.open(c.standardOutput ? std::string(kStandardOutput) : fifo);
        ASSERT_TRUE(trace) << c.name;
        if (c.standardOutput) {
            // Checked while descriptor 1 is still the FIFO. The flag belongs to the open file
            // description, so setting it through a duplicate would change the caller's descriptor
            // too.
            EXPECT_EQ(fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK, 0) << "standard output was made non-blocking";
            dup2(savedOut, STDOUT_FILENO);
        }
        ::close(savedOut);
        // Nobody reads during this loop. Each call must still return without an error, including
        // those after the trace has ended; only incomplete() tells of the loss.
        for (std::int64_t t = 1000; t <= 1'000'000; t += 1000)
            ASSERT_EQ(trace->record(t, static_cast<std::uint8_t>(t / 1000 % 7)), std::nullopt) << c.name << " at " << t;
        const std::optional<std::string> incomplete = trace->incomplete();
        ASSERT_TRUE(incomplete) << c.name;
        EXPECT_NE(incomplete->find("the trace " + (c.standardOutput ? std::string("standard output") : fifo) +
                                   " is incomplete: its reader stopped taking it"),
                  std::string::npos)
            << *incomplete;
        std::string taken;
        char buffer[8192];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            taken.append(buffer, static_cast<std::size_t>(n));
        EXPECT_GT(taken.size(), 2000u) << c.name;
        EXPECT_EQ(taken.back(), '\n') << c.name << ": cut inside a record";
        // The pipe has just been drained, so a write would succeed now. What keeps the child
        // silent must be the ended state it inherited, not a lack of room.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            trace->emergencyZero(2'000'000);
            // True when record gives no error, as in the parent. That nothing was written is for
            // the read in the parent to show.
            const bool refused = trace->record(2'000'000, 1) == std::nullopt;
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
        EXPECT_LT(::read(reader, buffer, sizeof buffer), 1) << c.name << ": written after the trace had ended";
        trace.reset();
        ::close(reader);
    }
}

TEST_F(TraceTest, SimReportsEachCommandAndKeepsTheDeviceState)
{
    std::vector<std::string> reports;
    SimPort sim([&](const std::string& line) { reports.push_back(line); });
    // The pulses of 1 for 50000 us, 2 for 1000 us and 5 for 50000 us make one command, reported as
    // device 1 off. The 3 at 150000 comes without the opening pulse: it gets a report of its own,
    // while the write itself still succeeds.
    play(sim, {{0, 1}, {50000, 0}, {51000, 2}, {52000, 0}, {92000, 5}, {142000, 0}, {150000, 3}, {151000, 0}});
    EXPECT_EQ(reports, (std::vector<std::string>{"device 1 off", "receiver: value 3 without a start pulse"}));
    EXPECT_EQ(sim.deviceOn(1), false);
    // A device that no command has named has no state, which is not the same as off.
    EXPECT_EQ(sim.deviceOn(2), std::nullopt);
}

}  // namespace
}  // namespace korvan
