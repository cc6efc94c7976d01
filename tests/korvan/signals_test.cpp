#include "korvan/signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>

#include "protocol_fixture.h"

namespace korvan {
namespace {

// Raises the signal on its nth write, and notes in a file when the lines were zeroed.
class SignallingPort final : public ParallelPort {
public:
    SignallingPort(int signo, int at, int marker) : signo_(signo), at_(at), marker_(marker) {}
    std::optional<PortError> write(std::uint8_t) override
    {
        if (++writes_ == at_) {
            if (signo_ == SIGABRT)
                std::abort();
            std::raise(signo_);
        }
        return std::nullopt;
    }
    std::string name() const override { return "signalling"; }
    void emergencyZero() noexcept override { (void)!::write(marker_, "zero\n", 5); }

private:
    int signo_;
    int at_;
    int writes_ = 0;
    int marker_;
};

using SignalsTest = ProtocolTest;

// Truncated on opening, so marks from an earlier run cannot pass for new ones.
int markerFile(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); }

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
    int status;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndingSignal : public SignalsTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EndingSignal, InASequenceZeroesTheLinesAndEndsWith128PlusTheSignal)
{
    const std::string marker = stateHome_ + "/marker";
    EXPECT_EXIT(
        {
            SignallingPort port(GetParam().signo, 5, markerFile(marker));
            setPort(&port);
            installSignalSafety();
            sendDevice(7, Command::On, "panel");
        },
        ::testing::ExitedWithCode(GetParam().status), "");
    EXPECT_EQ(readAll(marker), "zero\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SignalCase{"Sigint", SIGINT, 130}, SignalCase{"Sigterm", SIGTERM, 143},
                                           SignalCase{"Sighup", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.name); });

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

// A signal handler gets no context of its own, so the hook can only report through a global.
int hookedSignal = 0;
void hook(int signo) { hookedSignal = signo; }

TEST_F(SignalsTest, OutsideASequenceTheHostsHookDecides)
{
    installSignalSafety(hook);
    // raise() returns after the handler has run, so hookedSignal can be read at once.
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
        ::testing::ExitedWithCode(143), "");
}

}  // namespace
}  // namespace korvan
