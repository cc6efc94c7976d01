/*
 * Runs korvan with --trace and --vcd and checks where the trace may go. The fixture lays down a
 * settings file, a group file and an audit log. One suite points the trace at each of these,
 * directly or through links, and expects a refusal that leaves them untouched. The other tests
 * send the trace to standard output or a FIFO and feed it to korvan decode to prove that it is
 * complete.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "run_fixture.h"

namespace korvan {
namespace {

class TraceOutputs : public KorvanRun {
protected:
    void SetUp() override
    {
        // This override hides the base SetUp, so it has to be called here.
        KorvanRun::SetUp();
        std::filesystem::create_directories(path("config/korvan"));
        std::filesystem::create_directories(path("state/korvan"));
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the mode is changed and before a command runs.
        std::ofstream(settings()) << kSettings;
        ::chmod(settings().c_str(), 0600);
        // The group named g on the command line is this file.
        std::ofstream(path("g.data")) << kGroup;
        std::ofstream(path("state/korvan/commands.log")) << kLog;
    }

    std::string settings() const { return path("config/korvan/korvan.toml"); }

    // These three texts are compared byte for byte after each refused command, so even an appended
    // line would show.
    static constexpr const char* kSettings = "port = \"none\"\n";
    static constexpr const char* kGroup = " 5 12 -1";
    static constexpr const char* kLog = "2026-12-22T06:00:00.000Z device 5 on (command line) sent\n";
};

struct Refused {
    const char* name;
    const char* command;  // after "korvan "
    // A part of stderr; it may stand anywhere in it.
    const char* message;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class TraceOutputsRefused : public TraceOutputs, public ::testing::WithParamInterface<Refused> {};

// The command stops before anything is sent, says which file the trace would have written
// over, and every file korvan keeps is as it was.
TEST_P(TraceOutputsRefused, WithStatus2AndEveryFileAsItWas)
{
    // A symbolic link can be resolved to its target's path, but a hard link is an equal second
    // name. Only comparing the files themselves, not their paths, finds that hard.trace is g.data.
    ASSERT_EQ(::symlink(settings().c_str(), path("link.trace").c_str()), 0);
    ASSERT_EQ(::link(path("g.data").c_str(), path("hard.trace").c_str()), 0);
    std::ofstream(path("empty.script")) << "wait 10\n";
    const Outcome run = korvan(GetParam().command);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // A successful send confirms with this text on stderr, so its absence shows that the command
    // stopped earlier.
    EXPECT_EQ(run.err.find("device 7 on"), std::string::npos) << run.err;
    EXPECT_EQ(read(settings()), kSettings);
    EXPECT_EQ(read(path("g.data")), kGroup);
    EXPECT_EQ(read(path("state/korvan/commands.log")), kLog);
    // The refusal has to come before either output is created, or the case with two names for one
    // new file would leave it behind.
    EXPECT_FALSE(std::filesystem::exists(path("new.trace")));
}

// new.trace and ./new.trace do not exist yet, so there is no file to compare and the match has to
// come from the paths. Two "-" outputs clash in the same way, since both would mix on one stream.
INSTANTIATE_TEST_SUITE_P(
    Outputs, TraceOutputsRefused,
    ::testing::Values(
        Refused{"TheSettingsFile", "send 7 on --trace config/korvan/korvan.toml",
                "--trace config/korvan/korvan.toml is the settings file"},
        Refused{"TheSettingsFileOfConfig", "send 7 on --config config/korvan/korvan.toml --vcd config/korvan/korvan.toml",
                "--vcd config/korvan/korvan.toml is the settings file"},
        Refused{"ALinkToTheSettingsFile", "send 7 on --trace link.trace", "--trace link.trace is the settings file"},
        Refused{"AGroupFile", "send 7 on --trace g.data", "--trace g.data is the group file ./g.data"},
        Refused{"AHardLinkToAGroupFile", "group g on --vcd hard.trace", "--vcd hard.trace is the group file ./g.data"},
        Refused{"TheAuditLog", "send 7 on --trace state/korvan/commands.log",
                "--trace state/korvan/commands.log is the audit log"},
        Refused{"BothTracesOneNewFile", "send 7 on --trace new.trace --vcd ./new.trace",
                "--trace new.trace and --vcd ./new.trace are the same file"},
        Refused{"BothTracesOnStandardOutput", "send 7 on --trace - --vcd -", "--trace - and --vcd - are the same file"},
        Refused{"TheConsolesSettings",
                "--headless --script empty.script --trace config/korvan/korvan.toml",
                "--trace config/korvan/korvan.toml is the settings file"}),
    [](const auto& info) { return std::string(info.param.name); });

// On standard output the trace is all there is: it pipes straight into korvan decode.
TEST_F(TraceOutputs, ATraceOnStandardOutputPipesIntoDecode)
{
    for (const char* option : {"--trace", "--vcd"}) {
        const std::string send = std::string(KORVAN_BINARY) + " send 7 on --virtual-clock " + option + " -";
        // A shell pipeline normally reports the status of its last command, so the status checked
        // below is that of decode.
        const Outcome piped = shell(send + " | " KORVAN_BINARY " decode -");
        EXPECT_EQ(piped.status, 0) << option << ": " << piped.err;
        EXPECT_EQ(piped.out, "0.000000 device 7 on\n") << option;

        // The confirmation goes to standard error, beside the trace.
        const Outcome alone = shell(send);
        EXPECT_NE(alone.err.find("device 7 on "), std::string::npos) << option << ": " << alone.err;
        EXPECT_EQ(alone.out.find("device 7"), std::string::npos) << option << ": " << alone.out;
        // Each format is known by its start: the port trace by its header line and the VCD by the
        // "$" of its first keyword.
        EXPECT_EQ(alone.out.rfind(std::string(option) == "--trace" ? "# korvan port trace 1\n" : "$", 0), 0u)
            << option << ": " << alone.out;
    }
}

// A FIFO is how a trace streams to a reader; without one the command fails at once
// instead of waiting for a reader that never comes.
TEST_F(TraceOutputs, AFifoIsWrittenWhenReadAndAnErrorAtOnceWhenNot)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // Status 3 sets an output that cannot be written apart from the status 2 of a refused one.
    const Outcome unread = korvan("send 7 on --trace fifo");
    EXPECT_EQ(unread.status, 3);
    EXPECT_NE(unread.err.find("cannot write the trace fifo: it is a FIFO that no program reads"), std::string::npos)
        << unread.err;

    // The reader must be open before korvan starts. Without O_NONBLOCK this open would itself wait
    // for a writer, which starts only after it returns.
    const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Outcome read = korvan("send 7 on --virtual-clock --trace fifo");
    EXPECT_EQ(read.status, 0) << read.err;
    char bytes[4096];
    // korvan has ended by now and its bytes wait in the pipe. One read of 4096 bytes must hold the
    // whole trace for decode to succeed.
    const ssize_t n = ::read(reader, bytes, sizeof bytes);
    ::close(reader);
    // Stops before a failed read's -1 is cast to a huge size.
    ASSERT_GT(n, 0);
    std::ofstream(path("copy.trace")) << std::string(bytes, static_cast<std::size_t>(n));
    EXPECT_EQ(korvan("decode copy.trace").out, "0.000000 device 7 on\n");
}

}  // namespace
}  // namespace korvan
