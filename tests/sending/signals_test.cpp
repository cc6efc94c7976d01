/*
 * Checks what a signal does to a sequence of writes under way and what it does outside one.
 * SignallingPort raises the signal from inside a chosen write, so it arrives at a known point of
 * the sequence. Signals that end or stop the process are raised in a child, and the parent judges
 * by the child's wait status and, where the lines matter, by a marker file the child's port wrote.
 * In each test installSignalSafety has to run before the signal is raised.
 */
#include "sending/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>

#include "protocol_fixture.h"

namespace korvan {
namespace {

// Raises the signal on its nth write, and notes in a file when the lines were zeroed; with
// countWrites also every value written, a line each, so that a test can see how far a
// sequence got.
class SignallingPort final : public ParallelPort {
public:
    // at counts writes from 1, so 5 means the fifth write.
    SignallingPort(int signo, int at, int marker, bool countWrites = false)
        : signo_(signo), at_(at), marker_(marker), countWrites_(countWrites)
    {
    }
    // And a second signal on a later write.
    void thenRaise(int signo, int at)
    {
        // Left at 0, thenAt_ never matches, because writes_ is at least 1 when the two are
        // compared.
        thenSigno_ = signo;
        thenAt_ = at;
    }
    std::optional<PortError> write(std::uint8_t value) override
    {
        // The value is noted before the signal is raised, so the write that raises it is in the
        // file too. One digit is enough for the levels of a sequence, which go from 0 to 5.
        if (countWrites_) {
            const char line[] = {static_cast<char>('0' + value), '\n'};
            (void)!::write(marker_, line, 2);
        }
        // SIGABRT comes through std::abort, the way a failed assertion raises it.
        if (++writes_ == at_) {
            if (signo_ == SIGABRT)
                std::abort();
            std::raise(signo_);
        }
        if (writes_ == thenAt_)
            std::raise(thenSigno_);
        return std::nullopt;
    }
    std::string name() const override { return "signalling"; }
    // ::write is async-signal-safe, so this can run inside a signal handler, where a stream or an
    // allocation could deadlock.
    bool emergencyZero() noexcept override { return ::write(marker_, "zero\n", 5) == 5; }

private:
    int signo_;
    int at_;
    int writes_ = 0;
    int marker_;
    bool countWrites_;
    int thenSigno_ = 0;
    int thenAt_ = 0;
};

using SignalsTest = ProtocolTest;

// Truncating makes sure that the file holds only what this run wrote.
int markerFile(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); }

// A file that is not there reads as an empty string, so a missing marker shows up as a failed
// comparison.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct SignalCase {
    const char* name;
    int signo;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class DeadlySignal : public SignalsTest, public ::testing::WithParamInterface<SignalCase> {};

// Under AddressSanitizer a memory fault goes on to the sanitizer's report, which ends the
// process its own way.
bool sanitizerReports(int signo)
{
#if defined(__SANITIZE_ADDRESS__)
    return signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE;
#else
    (void)signo;
    return false;
#endif
}

// The process ends by the signal itself, so a shell sees 128 + N, or a core dump.
TEST_P(DeadlySignal, InASequenceZeroesTheLinesAndEndsByThatSignal)
{
    const int signo = GetParam().signo;
    const std::string marker = stateHome_ + "/marker";
    // Normally the child must die by exactly the signal raised. Where the sanitizer takes over,
    // any signal or non-zero exit code will do.
    const auto endedAsExpected = [signo](int status) {
        if (sanitizerReports(signo))
            return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == signo;
    };
    // For device 7 the fifth write is the second units pulse, so the lines are not at 0 when the
    // signal comes. If the signal were swallowed, the statement would run to its end and the death
    // test would fail.
    EXPECT_EXIT(
        {
            SignallingPort port(signo, 5, markerFile(marker));
            setPort(&port);
            installSignalSafety();
            sendDevice(7, Command::On, "panel");
        },
        endedAsExpected, "");
    EXPECT_EQ(readAll(marker), "zero\n");
}

// The # operator takes the argument before it is expanded, so the test is named SIGHUP and not
// after its number.
#define KORVAN_SIGNAL(name) SignalCase{#name, name}
INSTANTIATE_TEST_SUITE_P(
    Signals, DeadlySignal,
    ::testing::Values(KORVAN_SIGNAL(SIGHUP), KORVAN_SIGNAL(SIGINT), KORVAN_SIGNAL(SIGQUIT), KORVAN_SIGNAL(SIGILL),
                      KORVAN_SIGNAL(SIGTRAP), KORVAN_SIGNAL(SIGBUS), KORVAN_SIGNAL(SIGFPE), KORVAN_SIGNAL(SIGUSR1),
                      KORVAN_SIGNAL(SIGSEGV), KORVAN_SIGNAL(SIGUSR2), KORVAN_SIGNAL(SIGALRM), KORVAN_SIGNAL(SIGTERM),
                      KORVAN_SIGNAL(SIGSTKFLT), KORVAN_SIGNAL(SIGXCPU), KORVAN_SIGNAL(SIGVTALRM),
                      KORVAN_SIGNAL(SIGPROF), KORVAN_SIGNAL(SIGIO), KORVAN_SIGNAL(SIGPWR), KORVAN_SIGNAL(SIGSYS)),
    [](const auto& info) { return std::string(info.param.name); });
#undef KORVAN_SIGNAL

class StopSignal : public SignalsTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(StopSignal, InASequenceIsHeldUntilTheSequenceHasEnded)
{
    const std::string marker = stateHome_ + "/marker";
    // A plain fork is used because the parent has to see the child stop and then go on, while a
    // death test only sees it end.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A process group of its own, whose parent (this test) is in another group of the
        // session: the kernel discards stop signals in an orphaned group.
        setpgid(0, 0);
        SignallingPort port(GetParam().signo, 3, markerFile(marker), true);
        setPort(&port);
        installSignalSafety();
        sendDevice(2, Command::On, "panel");
        // _exit leaves without the exit handlers and buffered output that the child copied from
        // the test process.
        _exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return for a stopped child as well; without it the test would hang
    // here.
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), GetParam().signo);
    // Device 2 on: start, 0, two units pulses, the command pulse; all of it, ending at 0.
    EXPECT_EQ(readAll(marker), "1\n0\n2\n0\n2\n0\n4\n0\n") << "stopped only once the sequence had ended";
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "went on after SIGCONT";
}

// The stop comes at the third of the eight writes and SIGCONT at the fifth, while the stop is
// still held. The continue cancels it, so the child must run through and exit without ever
// stopping.
TEST_P(StopSignal, HeldInASequenceIsTakenBackByAContinue)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpgid(0, 0);
        SignallingPort port(GetParam().signo, 3, markerFile(stateHome_ + "/marker"));
        port.thenRaise(SIGCONT, 5);
        setPort(&port);
        installSignalSafety();
        sendDevice(2, Command::On, "panel");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    // A child that did stop is continued and reaped before the test fails, so that no stopped
    // process is left behind.
    if (WIFSTOPPED(status)) {
        kill(child, SIGCONT);
        waitpid(child, nullptr, 0);
        FAIL() << "stopped after the sequence although continued during it";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal,
                         ::testing::Values(SignalCase{"SIGTSTP", SIGTSTP}, SignalCase{"SIGTTIN", SIGTTIN},
                                           SignalCase{"SIGTTOU", SIGTTOU}),
                         [](const auto& info) { return std::string(info.param.name); });

// By default both signals end the process. Ignored, they leave the write to return an error (EPIPE
// or EFBIG), which the sender can report like any other port failure.
TEST_F(SignalsTest, PipeAndFileSizeSignalsAreIgnoredSoTheWriteFails)
{
    installSignalSafety();
    for (int signo : {SIGPIPE, SIGXFSZ}) {
        struct sigaction now {};
        sigaction(signo, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN) << signo;
        // This runs in the test process itself, so the default action is put back for the tests
        // that follow.
        signal(signo, SIG_DFL);
    }
}

// The third write is the first units pulse, so the lines are again not at 0. The handler must zero
// them without turning the abort into a normal exit.
TEST_F(SignalsTest, AFailedAssertionInASequenceZeroesTheLinesAndStillAborts)
{
    const std::string marker = stateHome_ + "/marker";
    EXPECT_EXIT(
        {
            SignallingPort port(SIGABRT, 3, markerFile(marker));
            setPort(&port);
            installSignalSafety();
            sendDevice(7, Command::On, "panel");
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EQ(readAll(marker), "zero\n");
}

int hookedSignal = 0;
void hook(int signo) { hookedSignal = signo; }

TEST_F(SignalsTest, OutsideASequenceTheHostsHookDecides)
{
    installSignalSafety(hook);
    // raise returns only after the handler has run, so the result can be checked on the next line.
    std::raise(SIGHUP);
    EXPECT_EQ(hookedSignal, SIGHUP);
    EXPECT_TRUE(port_.writes.empty()) << "nothing written outside a sequence";
    signal(SIGHUP, SIG_DFL);
}

TEST_F(SignalsTest, OutsideASequenceWithoutAHookTheProgramEndsAtOnce)
{
    EXPECT_EXIT(
        {
            installSignalSafety();
            std::raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// The hook only notes the signal and returns. Were it called for SIGUSR1, the child would live on
// and the death test would fail.
TEST_F(SignalsTest, OutsideASequenceTheHookIsOnlyForInterruptTerminateAndHangUp)
{
    EXPECT_EXIT(
        {
            installSignalSafety(hook);
            std::raise(SIGUSR1);
        },
        ::testing::KilledBySignal(SIGUSR1), "");
}

}  // namespace
}  // namespace korvan
