/*
 * Runs the `passwd` command as a separate process and checks the settings file it leaves, its exit
 * status and what it shows. PasswdTest feeds the password through redirected input;
 * PasswdTerminalTest types it on a pseudo-terminal, where prompts and echo matter. Both read the
 * result back with loadSettings and verifyPassword, the program's own code. A refused password
 * must leave the settings as they were, or absent.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <pty.h>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "store/Password.h"
#include "store/Settings.h"
#include "store/tempdir_fixture.h"

namespace korvan {
namespace {

class PasswdTest : public testing::TempDirTest {
protected:
    // Runs `korvan passwd --config FILE` with `input` on stdin (a pipe, not a terminal).
    int passwd(const std::string& input, const std::string& more = "")
    {
        // Going through a file keeps the shell away from the password, so a tab, a carriage return
        // or a non-ASCII byte arrives unchanged.
        writeBytes(dir / "input", input);
        // Standard error joins standard output in "out", which each run overwrites: output() shows
        // the latest run only.
        const std::string command = std::string(KORVAN_BINARY) + " passwd " + more + " --config '" + config().string() +
                                    "' <'" + (dir / "input").string() + "' >'" + (dir / "out").string() +
                                    "' 2>&1";
        const int status = std::system(command.c_str());
        // -1 stands for a run that did not exit normally; no exit status can equal it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::path config() const { return dir / "conf" / "korvan.toml"; }
    std::string output() const { return readBytes(dir / "out"); }
    // Empty both when the file cannot be loaded and when it holds no hash.
    std::optional<std::string> storedHash() const
    {
        const SettingsResult loaded = loadSettings(config());
        return loaded ? loaded.settings->passwordHash : std::nullopt;
    }
};

TEST_F(PasswdTest, StoresOnlyTheHashWithModeSixHundred)
{
    ASSERT_EQ(passwd("Gate 42\n"), 0) << output();
    const auto hash = storedHash();
    ASSERT_TRUE(hash);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(verifyPassword(*hash, "Gate 42"), PasswordCheck::Accepted);
    EXPECT_EQ(verifyPassword(*hash, "gate 42"), PasswordCheck::Refused);
    EXPECT_EQ(modeOf(config()), 0600u);
    EXPECT_EQ(readBytes(config()).find("Gate 42"), std::string::npos);
    EXPECT_EQ(output().find("Gate 42"), std::string::npos);
}

TEST_F(PasswdTest, KeepsTheOtherKeysAndReplacesAnOldHash)
{
    std::filesystem::create_directory(dir / "conf");
    // "extra" is checked in the file's raw text further down, to show that rewriting keeps it.
    writeSettings(config(), "port = \"sim\"\nslogan = \"mine\"\nextra = 7\n");
    ASSERT_EQ(passwd("first\n"), 0) << output();
    // The carriage return must be dropped with the line feed, or "second" would not verify below.
    ASSERT_EQ(passwd("second\r\n"), 0) << output();
    const SettingsResult loaded = loadSettings(config());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.settings->port, "sim");
    EXPECT_EQ(loaded.settings->slogan, "mine");
    EXPECT_NE(readBytes(config()).find("extra = 7"), std::string::npos);
    EXPECT_EQ(verifyPassword(*loaded.settings->passwordHash, "second"), PasswordCheck::Accepted);
}

// The order of the runs matters: the interactive hash has to be stored before the refused --cost
// cheap, which must leave it in place. In an Argon2 hash m counts KiB, so m=65536 is 64 MiB.
TEST_F(PasswdTest, CostChoosesTheHashsLimitsAndMinWarns)
{
    ASSERT_EQ(passwd("Gate 42\n", "--cost min"), 0) << output();
    EXPECT_NE(storedHash()->find("$m=8,t=1,p=1$"), std::string::npos) << *storedHash();
    EXPECT_EQ(verifyPassword(*storedHash(), "Gate 42"), PasswordCheck::Accepted);
    EXPECT_NE(output().find("test runs only"), std::string::npos) << output();
    ASSERT_EQ(passwd("Gate 42\n", "--cost interactive"), 0) << output();
    EXPECT_NE(storedHash()->find("$m=65536,t=2,p=1$"), std::string::npos) << *storedHash();
    EXPECT_EQ(output().find("test runs only"), std::string::npos) << output();
    EXPECT_EQ(passwd("Gate 42\n", "--cost cheap"), 2);
    EXPECT_NE(output().find("--cost"), std::string::npos) << output();
    EXPECT_NE(storedHash()->find("$m=65536,t=2,p=1$"), std::string::npos) << "a refused command changes nothing";
}

TEST_F(PasswdTest, RefusesPasswordsTheLoginFieldCannotTake)
{
    // In turn: no line at all, an empty line, 17 characters, a control character, and a non-ASCII
    // letter. The last is five bytes long, so its length is not the reason for the refusal.
    for (const char* input : {"", "\n", "12345678901234567\n", "tab\there\n", "caf\xc3\xa9\n"}) {
        EXPECT_EQ(passwd(input), 2) << input;
        EXPECT_FALSE(std::filesystem::exists(config())) << input;
    }
    // Comes after the loop because it creates the file whose absence the loop checks.
    EXPECT_EQ(passwd("1234567890123456\n"), 0) << "16 characters fit";
}

TEST_F(PasswdTest, DamagedSettingsFileIsNotOverwritten)
{
    std::filesystem::create_directory(dir / "conf");
    // A key without a value is not valid TOML. The file must stay byte for byte as it was, so that
    // its owner can still repair it.
    writeSettings(config(), "port = \n");
    EXPECT_EQ(passwd("secret\n"), 2);
    EXPECT_NE(output().find("korvan.toml"), std::string::npos) << output();
    EXPECT_EQ(readBytes(config()), "port = \n");
}

// On a terminal: two prompts, no echo, and the repeat must match.
class PasswdTerminalTest : public PasswdTest {
protected:
    struct Run {
        int status;
        std::string screen;
    };
    // korvan passwd on a terminal, each answer typed after its prompt (the new password, then
    // its repeat), then read to its end.
    Run onTerminal(const std::vector<std::string>& answers)
    {
        static const char* const prompts[] = {"New password: ", "Repeat the password: "};
        int master = -1;
        // The child gets the new terminal as its standard input, output and error; the test reads
        // and types at the master end.
        const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            const std::string file = config().string();
            ::execl(KORVAN_BINARY, KORVAN_BINARY, "passwd", "--config", file.c_str(), nullptr);
            ::_exit(127);
        }
        Run run{-1, {}};
        // Stops at the shorter of the two lists, so a single answer is typed at the first prompt
        // and nothing is typed for the repeat.
        for (std::size_t k = 0; k < answers.size() && k < std::size(prompts); ++k) {
            // Typing before the prompt could put the password on the screen while echo is still
            // on, and the echo check would fail.
            readUntil(master, prompts[k], run.screen);
            ::write(master, (answers[k] + "\n").data(), answers[k].size() + 1);
        }
        // With no prompt to look for, this reads until the child closes the terminal. It comes
        // before waitpid so that the child cannot block on output nobody reads.
        readUntil(master, nullptr, run.screen);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(master);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    // Collects the terminal's output until `prompt` has appeared (or the child is gone).
    static void readUntil(int fd, const char* prompt, std::string& screen)
    {
        char buffer[256];
        // The search covers everything collected so far, so a prompt split over two reads is still
        // found.
        while (!prompt || screen.find(prompt) == std::string::npos) {
            // The ten seconds apply to each wait for output, not to the whole call.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // On Linux, reading the master end fails once the child's side is closed, so an error
            // here is also the normal end.
            if (n <= 0)
                return;
            screen.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

TEST_F(PasswdTerminalTest, ReadsTwiceWithoutEcho)
{
    const Run run = onTerminal({"hidden pw", "hidden pw"});
    ASSERT_EQ(run.status, 0) << run.screen;
    // Looks for part of the password, so even a partial echo such as "hidden" alone is caught.
    EXPECT_EQ(run.screen.find("hidden"), std::string::npos) << run.screen;
    EXPECT_EQ(verifyPassword(storedHash().value_or(""), "hidden pw"), PasswordCheck::Accepted);
}

TEST_F(PasswdTerminalTest, MismatchingRepeatChangesNothing)
{
    const Run run = onTerminal({"one", "two"});
    EXPECT_EQ(run.status, 2) << run.screen;
    EXPECT_NE(run.screen.find("differ"), std::string::npos) << run.screen;
    EXPECT_FALSE(std::filesystem::exists(config()));
}

// A password the login field cannot take is refused at once, before the repeat is asked.
TEST_F(PasswdTerminalTest, RefusesAnEmptyOrTooLongPasswordBeforeTheRepeat)
{
    // The second password has 17 characters, one more than the field takes.
    const std::pair<std::string, const char*> cases[] = {{"", "empty"},
                                                         {"seventeen chars!!", "longer than 16"}};
    for (const auto& [password, why] : cases) {
        const Run run = onTerminal({password});
        EXPECT_EQ(run.status, 2) << run.screen;
        EXPECT_NE(run.screen.find(why), std::string::npos) << run.screen;
        // The second prompt never appearing shows that the refusal came straight after the first
        // answer.
        EXPECT_EQ(run.screen.find("Repeat"), std::string::npos) << run.screen;
        EXPECT_FALSE(std::filesystem::exists(config()));
    }
}

}  // namespace
}  // namespace korvan
