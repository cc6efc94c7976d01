/*
 * Kills a sender in the middle of a sequence and checks what its guardian does and reports. The
 * test forks the sender, which starts a guardian on a fake port, fills in the shared state and
 * kills itself. The parent then reads three files in the temporary directory: the port's marker,
 * the audit log and the guardian's stderr.
 */
#include "sending/Guardian.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../store/tempdir_fixture.h"

namespace korvan {
namespace {

// A port whose emergency 0 is taken or refused, as a real port's can be; it notes each try.
class ZeroingPort final : public ParallelPort {
public:
    ZeroingPort(bool takesTheZero, int marker) : takesTheZero_(takesTheZero), marker_(marker) {}
    std::optional<PortError> write(std::uint8_t) override { return std::nullopt; }
    std::string name() const override { return "zeroing"; }
    // The marker is written through a bare descriptor, which still works in a process that
    // inherited it. The negation uses the result, since a cast to void alone does not quiet the
    // compiler's warning.
    bool emergencyZero() noexcept override
    {
        (void)!::write(marker_, "zero\n", 5);
        return takesTheZero_;
    }

private:
    bool takesTheZero_;
    int marker_;
};

struct GuardianCase {
    const char* name;
    bool takesTheZero;
    const char* outcome;
    const char* says;
};

class GuardianTest : public testing::TempDirTest, public ::testing::WithParamInterface<GuardianCase> {};

// A sender killed in the middle of a sequence: its guardian tries the 0 and tells the audit
// log and stderr what came of it, never "zeroed" when the port refused.
TEST_P(GuardianTest, SaysWhatCameOfItsZero)
{
    const GuardianCase& c = GetParam();
    const pid_t sender = fork();
    ASSERT_GE(sender, 0);
    if (sender == 0) {
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ::dup2(::open((dir / "guardian.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        static ZeroingPort port(c.takesTheZero, ::open((dir / "marker").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        // State directory, stderr and marker are set up before this point because the guardian
        // outlives the sender and reports through what it inherited.
        auto guardian = Guardian::start(port, "zeroing");
        if (!guardian)
            _exit(2);
        const int devices[] = {7};
        // These calls give the guardian what it logs later: index 0 in hand picks device 7 from
        // the list, and true becomes command=on.
        guardian->state().askFor(devices, true, "command line");
        guardian->state().beginSequence(true);
        guardian->state().inHand(0);
        guardian->state().newTry(false);
        // SIGKILL cannot be caught, so no handler or destructor of the sender can drive the lines
        // to 0 first.
        std::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(sender, &status, 0), sender);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const auto log = dir / "state" / "korvan" / "commands.log";
    // The guardian is not a child of the test and cannot be waited for, so its stderr is polled
    // for up to 500 x 10 ms = 5 s. The log is read straight afterwards, so its record has to be
    // written before that message.
    for (int i = 0; i < 500 && readBytes(dir / "guardian.err").find("guardian") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readBytes(dir / "marker").substr(0, 5), "zero\n");
    EXPECT_NE(readBytes(log).find("device=7 command=on origin=\"command line\" backend=\"zeroing\""), std::string::npos)
        << readBytes(log);
    // No closing quote is matched, so the outcome may go on after the expected text.
    EXPECT_NE(readBytes(log).find(std::string("outcome=\"") + c.outcome), std::string::npos) << readBytes(log);
    EXPECT_NE(readBytes(dir / "guardian.err").find(c.says), std::string::npos) << readBytes(dir / "guardian.err");
}

INSTANTIATE_TEST_SUITE_P(
    Ports, GuardianTest,
    ::testing::Values(
        GuardianCase{"TakesTheZero", true, "zeroed by the guardian: the sender died mid-sequence", "the lines are at 0"},
        GuardianCase{"RefusesTheZero", false,
                     "failed: the sender died mid-sequence and the guardian could not drive the lines to 0",
                     "the port refused the guardian's 0: the lines may still be high"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
