#include "port/PortLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace korvan {
namespace {

using namespace std::chrono_literals;

class PortLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/korvan-lock-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/port.lock";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::unique_ptr<PortLock> open() const
    {
        auto opened = PortLock::openFile(path_, "the port test");
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<PortLock>>(opened));
        return std::move(std::get<std::unique_ptr<PortLock>>(opened));
    }

    PortLock::Wait wait(std::chrono::milliseconds limit)
    {
        // The 1000 ms is the time before a waiting sender speaks up, and the last, empty member is
        // the abandon check. The callback uses this fixture, so the Wait must not outlive it.
        return {limit, 1000ms, [this](const std::string& text) { notices_.push_back(text); }, {}};
    }

    std::string dir_;
    std::string path_;
    std::vector<std::string> notices_;
};

TEST_F(PortLockTest, TwoOpenFilesContendAndTheSecondGivesUpAfterItsLimit)
{
    auto first = open();
    auto second = open();
    ASSERT_EQ(first->acquire(wait(0ms)), std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    const auto refused = second->acquire(wait(200ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(refused.has_value());
    // Both locks belong to this process, so the pid named is its own; 200 ms appears as 0.2 s.
    EXPECT_EQ(refused->message, "the port test is in use by another sender (pid " + std::to_string(getpid()) +
                                    ") for 0.2 s (port_wait): not sent");
    EXPECT_GE(waited, 200ms);
    EXPECT_TRUE(notices_.empty()) << "no notice before a second has passed";

    first->release();
    EXPECT_EQ(second->acquire(wait(0ms)), std::nullopt) << "free once the holder lets go";
}

TEST_F(PortLockTest, TheMarkTellsTheNextHolderWhetherTheLastOneEndedItsSequence)
{
    {
        auto never = open();
        ASSERT_EQ(never->acquire(wait(0ms)), std::nullopt);
        EXPECT_TRUE(never->takeMark()) << "a lock file never marked";
        never->markEnded();
    }
    {
        auto cut = open();
        ASSERT_EQ(cut->acquire(wait(0ms)), std::nullopt);
        EXPECT_TRUE(cut->takeMark()) << "the last holder ended its sequence";
        // This holder dies here: no markEnded().
    }
    auto next = open();
    ASSERT_EQ(next->acquire(wait(0ms)), std::nullopt);
    EXPECT_FALSE(next->takeMark()) << "the last holder never ended its sequence";
    next->markEnded();
    next->release();
    ASSERT_EQ(next->acquire(wait(0ms)), std::nullopt);
    EXPECT_TRUE(next->takeMark());
}

TEST_F(PortLockTest, AWaitingSenderSaysSoAfterASecondNamingTheHolderAndGoesOnWhenItIsFree)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    // The child takes the lock without PortLock and writes no pid into the file, so the pid in the
    // notices cannot come from the file's contents.
    if (holder == 0) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT, 0600);
        flock(fd, LOCK_EX);
        (void)!write(ready[1], "x", 1);
        // Longer than the 1000 ms before the notice, with 400 ms to spare for the parent to start
        // waiting.
        usleep(1'400'000);
        // Ending the process closes the descriptor and frees the lock; _exit also skips the exit
        // handlers copied from the parent.
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    auto lock = open();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lock->acquire(wait(30s)), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - start;
    waitpid(holder, nullptr, 0);
    EXPECT_GE(waited, 1000ms);
    EXPECT_EQ(notices_, (std::vector<std::string>{"the port test is in use by another sender (pid " +
                                                      std::to_string(holder) + "); waiting up to 30 s",
                                                  "the port test is free again"}));
    close(ready[0]);
    close(ready[1]);
}

TEST_F(PortLockTest, AnAbandonedWaitGivesUpAtOnce)
{
    auto first = open();
    auto second = open();
    ASSERT_EQ(first->acquire(wait(0ms)), std::nullopt);
    PortLock::Wait ending = wait(30s);
    ending.abandon = [] { return true; };
    const auto refused = second->acquire(ending);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->message.find("the program is ending: not sent"), std::string::npos) << refused->message;
}

struct RuntimeDirCase {
    const char* name;
    void (*prepare)(const std::string& korvanDir);
    const char* problem;  // nullptr: usable
};

void PrintTo(const RuntimeDirCase& c, std::ostream* os) { *os << c.name; }

class SimulatedLockDirectory : public PortLockTest, public ::testing::WithParamInterface<RuntimeDirCase> {};

TEST_P(SimulatedLockDirectory, IsThePrivateKorvanDirectoryOfTheRuntimeDir)
{
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because the setenv below may overwrite the text getenv points to.
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    GetParam().prepare(dir_ + "/korvan");
    const auto found = simulatedLockDirectory();
    // Restored before the checks, since a failing ASSERT leaves the function at once.
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");

    if (!GetParam().problem) {
        ASSERT_TRUE(std::holds_alternative<std::string>(found)) << std::get<PortError>(found).message;
        EXPECT_EQ(std::get<std::string>(found), dir_ + "/korvan");
        struct stat st {};
        ASSERT_EQ(stat((dir_ + "/korvan").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    } else {
        ASSERT_TRUE(std::holds_alternative<PortError>(found));
        EXPECT_NE(std::get<PortError>(found).message.find(GetParam().problem), std::string::npos)
            << std::get<PortError>(found).message;
    }
}

// chmod follows mkdir because the umask does not limit it, so the mode is exactly 0755. The
// symbolic link is refused although its target is a directory: the entry itself must be one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedLockDirectory,
    ::testing::Values(
        RuntimeDirCase{"Missing", [](const std::string&) {}, nullptr},
        RuntimeDirCase{"AlreadyPrivate", [](const std::string& d) { mkdir(d.c_str(), 0700); }, nullptr},
        RuntimeDirCase{"OpenToOthers", [](const std::string& d) { mkdir(d.c_str(), 0700); chmod(d.c_str(), 0755); },
                       "is open to other users (mode 0755)"},
        RuntimeDirCase{"ASymbolicLink", [](const std::string& d) { (void)!symlink("/tmp", d.c_str()); },
                       "is not a directory"},
        RuntimeDirCase{"AFile", [](const std::string& d) { close(::open(d.c_str(), O_CREAT | O_WRONLY, 0600)); },
                       "is not a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
