/*
 * Runs the built korvan program as a child process in a scratch directory and checks what a user
 * would see: the exit status, the text on stderr and the files left behind. SetUp writes a
 * settings file and a script that just waits; korvan() then runs one command line through the
 * shell and waits for its end. Output goes to the same two files on every run, so err() speaks for
 * the latest run and has to be read before the next one. The cases go from refused command lines
 * and settings to headless runs, the fallback without a port, and output that repeats byte for
 * byte.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <string>

#include "store/tempdir_fixture.h"

namespace korvan {
namespace {

// The password of this hash (of the cheapest cost) is "korvan".
constexpr const char* kSettings =
    "password_hash = '$argon2id$v=19$m=8,t=1,p=1$KDhHvQvitSGuvBdv0JwGYA$"
    "tmlPfk7RRY7Aq907HwYxKYoUQ0zYvhap/ZU52x3bEFA'\n";

class ConsoleCommandTest : public testing::TempDirTest {
protected:
    void SetUp() override
    {
        // dir belongs to the base fixture, so the base is set up before files are written there.
        TempDirTest::SetUp();
        writeSettings(dir / "korvan.toml", kSettings);
        // Nothing in this script ends the program, so a run that starts properly gets to the
        // script's end and exits with 124. Tests below use that status as proof that start-up
        // succeeded.
        writeBytes(dir / "idle.script", "wait 100\n");
    }

    // Runs korvan in the scratch directory, without a display, with these arguments.
    int korvan(const std::string& args)
    {
        // A test may call korvan() several times; create_directory does not fail when the
        // directory is already there.
        std::filesystem::create_directory(dir / "runtime");
        // The XDG base directory specification wants the runtime directory to be open to its owner
        // alone. permissions() replaces the whole mode by default, so rights for group and others
        // go away.
        std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
        // Unsetting the display variables keeps a desktop session of the machine out of the
        // result, and the state directory keeps the user's own files out of it. With /dev/null as
        // stdin a run cannot wait for the terminal. The single quotes let dir hold spaces.
        const std::string command = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                                    "XDG_STATE_HOME='" + dir.string() + "/state' XDG_RUNTIME_DIR='" + dir.string() +
                                    "/runtime' " + KORVAN_BINARY + " " + args +
                                    " </dev/null >out 2>err";
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not the exit status: on Linux an exit with 2 arrives as
        // 512. A shell that did not exit normally gives -1, which no test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err() const { return readBytes(dir / "err"); }
};

// One refused command line. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct BadCommandLine {
    const char* name;
    const char* args;
    const char* message;  // a part of what korvan says
};
// GoogleTest finds this function by argument-dependent lookup and names the case with it in
// failure messages, instead of dumping the struct's bytes.
void PrintTo(const BadCommandLine& c, std::ostream* os) { *os << c.name; }

class ConsoleBadCommandLine : public ConsoleCommandTest, public ::testing::WithParamInterface<BadCommandLine> {};

TEST_P(ConsoleBadCommandLine, IsStatus2WithAMessage)
{
    // The case's arguments follow the fixed ones. UnknownPort therefore gives --port twice, "none"
    // and then "lpt1", and counts on the second being checked too.
    EXPECT_EQ(korvan(std::string("--config korvan.toml --port none ") + GetParam().args), 2);
    EXPECT_NE(err().find(GetParam().message), std::string::npos) << err();
}

// NoDisplay adds no arguments at all: korvan() has removed the display variables, so the program
// cannot open a window and is expected to point to --headless.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleBadCommandLine,
    ::testing::Values(BadCommandLine{"ScaleZero", "--scale 0 --headless --script idle.script", "--scale"},
                    BadCommandLine{"ScaleSeventeen", "--scale 17 --headless --script idle.script", "--scale"},
                    BadCommandLine{"ScaleNotANumber", "--scale big --headless --script idle.script", "--scale"},
                    BadCommandLine{"UnknownPort", "--port lpt1 --headless --script idle.script", "port"},
                    BadCommandLine{"HeadlessWithoutScript", "--headless", "--script"},
                    BadCommandLine{"ScriptWithoutHeadless", "--script idle.script", "--headless"},
                    BadCommandLine{"FinalSnapWithoutHeadless", "--final-snap end.png", "--headless"},
                    BadCommandLine{"MissingScript", "--headless --script nowhere.script", "nowhere.script"},
                    BadCommandLine{"NoDisplay", "", "--headless"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleCommandTest, UnreadableSettingsAreStatus2NamingTheFile)
{
    // The array is never closed, so this is a TOML syntax error. The next file parses well and
    // fails on the value of port instead.
    writeSettings(dir / "broken.toml", "password_hash = [\n");
    EXPECT_EQ(korvan("--config broken.toml --headless --script idle.script"), 2);
    EXPECT_NE(err().find("broken.toml"), std::string::npos) << err();
    writeSettings(dir / "lpt.toml", std::string(kSettings) + "port = 'lpt1'\n");
    EXPECT_EQ(korvan("--config lpt.toml --headless --script idle.script"), 2);
    EXPECT_NE(err().find("lpt.toml: port: unknown port backend \"lpt1\""), std::string::npos) << err();
    // The same file is accepted once --port is given: the command line takes the place of the bad
    // value, and the script runs to its end.
    EXPECT_EQ(korvan("--config lpt.toml --port none --headless --script idle.script"), 124) << err();
    // The value names two lines, 17 and 27, where the backend wants three.
    writeSettings(dir / "gpio.toml", std::string(kSettings) + "port = 'gpio:gpiochip0:17,27'\n");
    EXPECT_EQ(korvan("--config gpio.toml --headless --script idle.script"), 2);
    EXPECT_NE(err().find("gpio.toml: port: \"gpio:gpiochip0:17,27\": three lines are wanted"), std::string::npos) << err();
}

TEST_F(ConsoleCommandTest, AnUnknownSettingIsAWarningAndTheProgramRuns)
{
    writeSettings(dir / "typo.toml", std::string(kSettings) + "prot = 'sim'\n");
    EXPECT_EQ(korvan("--config typo.toml --port none --headless --script idle.script"), 124) << err();
    EXPECT_NE(err().find("korvan: warning: typo.toml:2: unknown setting \"prot\" is ignored (the nearest known one is "
                         "\"port\")"),
              std::string::npos)
        << err();
}

TEST_F(ConsoleCommandTest, HeadlessRunsTheProgramFromTheScript)
{
    // The esc key ends the program before the script runs out, which gives 0; the idle script
    // right after it gives 124.
    writeBytes(dir / "esc.script", "wait 500\nkey esc\nwait 500\n");
    EXPECT_EQ(korvan("--config korvan.toml --port none --headless --script esc.script"), 0) << err();
    EXPECT_EQ(korvan("--config korvan.toml --port none --headless --script idle.script"), 124) << err();
    // With --no-mouse the same idle script ends with 1, and the final picture must be written even
    // so.
    EXPECT_EQ(korvan("--config korvan.toml --port none --no-mouse --headless --script idle.script --final-snap f.png"), 1)
        << err();
    EXPECT_TRUE(std::filesystem::exists(dir / "f.png"));
}

// Without a real port the console falls back to the receiver model and says plainly that
// nothing is switched; libieee1284's guessed addresses are named only with --verbose, as
// guesses.
TEST_F(ConsoleCommandTest, AutoWithoutAPortSaysNoPortWasFound)
{
    if (std::filesystem::exists("/dev/parport0"))
        GTEST_SKIP() << "this machine has a parallel port";
    // Both runs share these arguments, so --verbose alone accounts for the address showing up in
    // the second.
    const std::string args = "--config korvan.toml --port auto --headless --script idle.script";
    EXPECT_EQ(korvan(args), 124) << err();
    EXPECT_NE(err().find("no parallel port found; using the receiver model (sim) instead, which switches no equipment"),
              std::string::npos)
        << err();
    EXPECT_EQ(err().find("0x378"), std::string::npos) << err();

    EXPECT_EQ(korvan(args + " --verbose"), 124) << err();
    EXPECT_NE(err().find("0x378"), std::string::npos) << err();
    EXPECT_NE(err().find("guesses at the usual port addresses, not ports found"), std::string::npos) << err();
}

TEST_F(ConsoleCommandTest, TheSameScriptGivesTheSameFilesByteForByte)
{
    // Log in, let the main screen scroll a while, take pictures, and let the script run out.
    writeBytes(dir / "login.script",
               "wait 300\nclick 300 228\ntype korvan\nkey enter\nwait 1500\nmove 90 410\nwait 700\nsnap main.png\n"
               "wait 300\n");
    const std::string args = "--config korvan.toml --port sim --headless --script login.script --final-snap end.png";
    // Only the wall clock that a trace's header gives for its time 0 differs from run to run.
    const auto withoutWallClock = [](const std::string& trace) {
        // The match stops at the first space or newline, so just the time stamp is dropped and the
        // rest of the header is still compared.
        return std::regex_replace(trace, std::regex("wall clock at time 0: [^ \n]*"), "wall clock");
    };
    // Run 0 fills this array and run 1 is compared with it, in the order of files[] below: two
    // pictures, then the two traces.
    std::string first[4];
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(korvan(args + " --trace t.trace --vcd t.vcd"), 124) << err();
        const std::string files[4] = {readBytes(dir / "main.png"), readBytes(dir / "end.png"),
                                      withoutWallClock(readBytes(dir / "t.trace")),
                                      withoutWallClock(readBytes(dir / "t.vcd"))};
        for (int i = 0; i < 4; ++i) {
            // Two empty files would compare equal, so each must have content for the comparison to
            // mean anything.
            EXPECT_FALSE(files[i].empty()) << i;
            if (run == 0)
                first[i] = files[i];
            else
                EXPECT_EQ(files[i], first[i]) << i;
        }
    }
}

}  // namespace
}  // namespace korvan
