// One sender at a time on a port, seen from outside: several korvan processes on the user's
// simulated port, their traces laid on one wall-clock axis. To catch the headless console at
// a chosen point (idle on the panel, or inside "Select all"), its picture and its VCD go into
// pipes of one page that the test reads only when it is ready: a writer to a full pipe waits.
#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "port/PortLock.h"
#include "run_fixture.h"

namespace korvan {
namespace {

using namespace std::chrono_literals;

constexpr int kPage = 4096;

// A trace's records on the wall clock: the microseconds since the epoch of its first and last
// record, from its "# wall clock at time 0" comment.
struct Span {
    std::int64_t firstUs = -1;
    std::int64_t lastUs = -1;
};

Span wallSpan(const std::string& trace)
{
    const std::string comment = "# wall clock at time 0: ";
    const std::size_t at = trace.find(comment);
    if (at == std::string::npos)
        return {};
    std::tm utc{};
    const char* rest = strptime(trace.c_str() + at + comment.size(), "%Y-%m-%dT%H:%M:%S", &utc);
    if (!rest || *rest != '.')
        return {};
    const std::int64_t zeroUs = static_cast<std::int64_t>(timegm(&utc)) * 1'000'000 + std::atol(rest + 1);
    Span span;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::int64_t t = zeroUs + std::atoll(line.c_str());
        if (span.firstUs < 0)
            span.firstUs = t;
        span.lastUs = t;
    }
    return span;
}

std::int64_t wallNowUs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// Polls until done() or 30 s have passed.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 30000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class PortSharingTest : public KorvanRun {
protected:
    void TearDown() override
    {
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : pipes_)
            close(fd);
        KorvanRun::TearDown();
    }

    // korvan ARGS in the background, in the test's directory and environment.
    pid_t start(std::vector<std::string> args, const std::string& errFile)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir_.c_str()) != 0)
                _exit(126);
            setenv("XDG_STATE_HOME", path("state").c_str(), 1);
            setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", path("runtime").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>(KORVAN_BINARY)};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(KORVAN_BINARY, argv.data());
            _exit(127);
        }
        children_.push_back(pid);
        return pid;
    }

    // The exit status of a child started above.
    int finish(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        std::erase(children_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    bool running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

    // A named pipe of one page, open for reading (without waiting for its writer).
    int pipeOfOnePage(const std::string& name)
    {
        EXPECT_EQ(mkfifo(path(name).c_str(), 0600), 0);
        const int fd = ::open(path(name).c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(fcntl(fd, F_SETPIPE_SZ, kPage), kPage);
        pipes_.push_back(fd);
        return fd;
    }

    static int waiting(int fd)
    {
        int n = 0;
        ioctl(fd, FIONREAD, &n);
        return n;
    }

    // Reads the pipe until its writer closes it; what it read.
    static std::string drainToEnd(int fd)
    {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::string taken;
        char buffer[kPage];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            taken.append(buffer, static_cast<std::size_t>(n));
        return taken;
    }

    // The pid holding the user's simulated-port lock, if one does.
    std::optional<long> simulatedPortHolder()
    {
        auto lock = PortLock::openFile(path("runtime/korvan/simulated-port.lock"), "the simulated port");
        if (!std::holds_alternative<std::unique_ptr<PortLock>>(lock))
            return std::nullopt;
        return std::get<std::unique_ptr<PortLock>>(lock)->holder();
    }

    void writeSettings(const std::string& extra)
    {
        std::filesystem::create_directories(path("config/korvan"));
        const std::string settings = read(std::string(KORVAN_SOURCE_DIR) + "/tests/scenarios/settings.toml") + extra;
        std::ofstream(path("config/korvan/korvan.toml")) << settings;
        chmod(path("config/korvan/korvan.toml").c_str(), 0600);
    }

    void writeScript(const std::string& lines)
    {
        std::ofstream(path("session.script")) << "wait 300\nclick 300 228\ntype korvan\nkey enter\nwait 500\n"
                                                 "click 115 410\nwait 500\n"
                                              << lines << "click 387 82\nwait 500\n";
    }

    std::vector<pid_t> children_;
    std::vector<int> pipes_;
};

TEST_F(PortSharingTest, TwoSendersStartedTogetherTakeTurnsOnTheSimulatedPort)
{
    const pid_t first = start({"send", "all", "on", "--port", "sim", "--trace", "a.trace"}, path("a.err"));
    const pid_t second = start({"send", "all", "on", "--port", "sim", "--trace", "b.trace"}, path("b.err"));
    EXPECT_EQ(finish(first), 0) << read(path("a.err"));
    EXPECT_EQ(finish(second), 0) << read(path("b.err"));

    const Span a = wallSpan(read(path("a.trace")));
    const Span b = wallSpan(read(path("b.trace")));
    ASSERT_GE(a.firstUs, 0) << read(path("a.trace"));
    ASSERT_GE(b.firstUs, 0) << read(path("b.trace"));
    EXPECT_TRUE(a.lastUs < b.firstUs || b.lastUs < a.firstUs)
        << "a from " << a.firstUs << " to " << a.lastUs << ", b from " << b.firstUs << " to " << b.lastUs;

    // The one that waited said for whom, after a second of its three.
    const bool aWaited = a.firstUs > b.firstUs;
    const std::string waitedErr = read(path(aWaited ? "a.err" : "b.err"));
    const pid_t holder = aWaited ? second : first;
    EXPECT_NE(waitedErr.find("the simulated port is in use by another sender (pid " + std::to_string(holder) +
                             "); waiting up to 30 s"),
              std::string::npos)
        << waitedErr;
    EXPECT_EQ(read(path(aWaited ? "b.err" : "a.err")).find("in use"), std::string::npos);
}

TEST_F(PortSharingTest, TheConsoleHoldsThePortOnlyDuringASequence)
{
    writeSettings("");
    const int picture = pipeOfOnePage("idle.png");
    // The receiver model's reports ("device N on") go to a pipe with room for a few of them,
    // so the console's sequence waits in its middle until they are read. (A trace would not
    // hold it: a trace's reader that stops ends the trace, never the sequence.)
    const int reports = pipeOfOnePage("console.err");
    {
        const int writer = ::open(path("console.err").c_str(), O_WRONLY | O_NONBLOCK);
        const std::string filler(kPage - 100, '#');
        ASSERT_EQ(::write(writer, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
        ::close(writer);
    }
    // Idle on the panel (the picture), then "Select all", ON, YES.
    writeScript("snap idle.png\nclick 264 159\nwait 300\nclick 230 125\nwait 300\nclick 268 172\nwait 5000\n");
    const pid_t console = start({"--headless", "--script", "session.script", "--port", "sim"}, path("console.err"));

    // A full pipe: the console is taking its picture, idle on the panel. A send runs at once.
    ASSERT_TRUE(eventually([&] { return waiting(picture) == kPage || !running(console); }));
    ASSERT_TRUE(running(console)) << "a picture of the panel fits a page";
    const Outcome idle = korvan("send 5 on --port sim --trace idle.trace");
    EXPECT_EQ(idle.status, 0) << idle.err;
    EXPECT_EQ(idle.err.find("in use"), std::string::npos) << idle.err;
    EXPECT_EQ(waiting(picture), kPage) << "the console stayed in its picture meanwhile";

    // Now "Select all": its reports fill the pipe in the middle of the sequence, the port held.
    drainToEnd(picture);
    ASSERT_TRUE(eventually([&] { return simulatedPortHolder() == console; }));
    const pid_t busy = start({"send", "5", "off", "--port", "sim", "--trace", "busy.trace"}, path("busy.err"));
    ASSERT_TRUE(eventually([&] { return read(path("busy.err")).find("in use") != std::string::npos; }));
    EXPECT_NE(read(path("busy.err")).find("in use by another sender (pid " + std::to_string(console) + ")"),
              std::string::npos)
        << read(path("busy.err"));
    EXPECT_TRUE(running(busy)) << "the send waits while the console's sequence runs";

    const std::int64_t releasedUs = wallNowUs();
    const std::string reported = drainToEnd(reports);
    EXPECT_EQ(finish(console), 0) << reported;
    EXPECT_EQ(finish(busy), 0) << read(path("busy.err"));
    EXPECT_GT(wallSpan(read(path("busy.trace"))).firstUs, releasedUs) << "the send began after the console's sequence";
    EXPECT_NE(reported.find("device 19 on"), std::string::npos) << "Select all was sent whole: " << reported;
}

TEST_F(PortSharingTest, ASenderGivesUpAfterPortWaitAndTheCommandIsNotSent)
{
    writeSettings("port_wait = 1.5\n");
    ASSERT_EQ(mkdir(path("runtime/korvan").c_str(), 0700), 0);
    auto lock = PortLock::openFile(path("runtime/korvan/simulated-port.lock"), "the simulated port");
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PortLock>>(lock));
    auto& held = *std::get<std::unique_ptr<PortLock>>(lock);
    ASSERT_EQ(held.acquire({0ms, 0ms, [](const std::string&) {}, {}}), std::nullopt);
    const std::string holder = "in use by another sender (pid " + std::to_string(getpid()) + ")";

    const Outcome send = korvan("send 1 on --port none --trace t.trace");
    EXPECT_EQ(send.status, 3);
    EXPECT_NE(send.err.find(holder + "; waiting up to 1.5 s"), std::string::npos) << send.err;
    EXPECT_NE(send.err.find("device 1 on NOT sent: the simulated port is " + holder + " for 1.5 s (port_wait): not sent"),
              std::string::npos)
        << send.err;
    EXPECT_EQ(send.out, "");
    EXPECT_EQ(wallSpan(read(path("t.trace"))).firstUs, -1) << "nothing was written: " << read(path("t.trace"));
    EXPECT_NE(read(path("state/korvan/commands.log"))
                  .find(" device=1 command=on origin=\"command line\" backend=\"none\""),
              std::string::npos);
    EXPECT_NE(read(path("state/korvan/commands.log"))
                  .find("outcome=\"failed: the simulated port is " + holder + " for 1.5 s (port_wait): not sent\""),
              std::string::npos)
        << read(path("state/korvan/commands.log"));

    // The console, once past its start: "Data Not Sent !" for ON of device 7.
    held.release();
    const int picture = pipeOfOnePage("idle.png");
    writeScript("snap idle.png\nclick 290 133\ntype 7\nwait 200\nclick 230 125\nwait 300\nwait 1500\n");
    const pid_t console = start({"--headless", "--script", "session.script", "--port", "sim"}, path("console.err"));
    ASSERT_TRUE(eventually([&] { return waiting(picture) == kPage || !running(console); })) << read(path("console.err"));
    ASSERT_EQ(held.acquire({0ms, 0ms, [](const std::string&) {}, {}}), std::nullopt);
    drainToEnd(picture);
    EXPECT_EQ(finish(console), 0) << read(path("console.err"));
    EXPECT_NE(read(path("console.err")).find("the command was not sent: the simulated port is " + holder), std::string::npos)
        << read(path("console.err"));
}

TEST_F(PortSharingTest, WhenTheSenderIsKilledMidSequenceItsGuardianZeroesTheLinesAndFreesThePort)
{
    const pid_t sender = start({"send", "all", "on", "--port", "none", "--trace", "t.trace"}, path("send.err"));
    // Killed in the first start pulse: before the first command's record, so before the
    // audit log or its directory exist.
    ASSERT_TRUE(eventually([&] { return read(path("t.trace")).ends_with(" 1\n"); }));
    kill(sender, SIGKILL);
    EXPECT_EQ(finish(sender), 128 + SIGKILL);

    ASSERT_TRUE(eventually([&] { return read(path("send.err")).find("guardian") != std::string::npos; }));
    const std::string trace = read(path("t.trace"));
    EXPECT_TRUE(trace.ends_with(" 0\n")) << "the guardian's 0 ends the trace: " << trace.substr(trace.size() - 40);
    EXPECT_NE(read(path("send.err")).find("the sender (pid " + std::to_string(sender) + ") died in the middle of a sequence"),
              std::string::npos)
        << read(path("send.err"));
    const std::string log = read(path("state/korvan/commands.log"));
    EXPECT_NE(log.find("origin=\"command line\" backend=\"none\""), std::string::npos) << log;
    EXPECT_NE(log.find("device=0 command=on origin=\"command line\" backend=\"none\" user=\""), std::string::npos) << log;
    EXPECT_NE(log.find("pid=" + std::to_string(sender) +
                       " outcome=\"zeroed by the guardian: the sender died mid-sequence, during the device frame; not "
                       "switched\""),
              std::string::npos)
        << log;
    // Every other command of the sequence has its record too.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 20) << log;
    EXPECT_NE(log.find("device=19 command=on origin=\"command line\" backend=\"none\""), std::string::npos) << log;
    EXPECT_NE(log.find("outcome=\"skipped: the sender ended\"\n"), std::string::npos) << log;

    ASSERT_TRUE(eventually([&] { return !simulatedPortHolder(); })) << "the guardian let the port go";
    const Outcome next = korvan("send 3 off --port none --virtual-clock");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err.find("guardian"), std::string::npos) << "no guardian speaks after a sender that ended well";
    EXPECT_EQ(read(path("state/korvan/commands.log")).find("guardian", log.size()), std::string::npos);
}

}  // namespace
}  // namespace korvan
