/*
 * Runs korvan's doctor command through the KorvanRun fixture and checks its report: failures carry
 * a fix, an ordinary user is told how to get real-time priority, and the commands it prints agree
 * with the README. What it reports depends on the machine, so tests skip, or leave out a run,
 * where a parallel port exists or the switch to another user is not possible.
 */
#include <gtest/gtest.h>

#include <pwd.h>

#include <regex>
#include <vector>

#include "run_fixture.h"

namespace korvan {
namespace {

using DoctorTest = KorvanRun;

// doctor run as an ordinary user (nobody), where the machine allows it.
bool canRunAsNobody()
{
    // Changing to another user id takes root, and "command -v" exits with 0 just when the shell
    // finds setpriv.
    return geteuid() == 0 && std::system("command -v setpriv >/dev/null") == 0;
}
// Clearing the supplementary groups matters as much as the ids: a group kept from root could still
// grant access. The trailing space lets a command be appended directly.
const std::string kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

TEST_F(DoctorTest, WithoutAPortEveryFailureComesWithItsFix)
{
    if (std::filesystem::exists("/dev/parport0"))
        GTEST_SKIP() << "this machine has a parallel port";
    const Outcome doctor = korvan("doctor");
    EXPECT_EQ(doctor.status, 1);
    // The expected texts span the line break, so a fix has to stand directly under its failure,
    // indented by six spaces.
    for (const char* line : {"FAIL  the ppdev module is not loaded\n      fix: `sudo modprobe ppdev`",
                             "FAIL  no /dev/parport* device\n      fix: with ppdev loaded, load the port driver: "
                             "`sudo modprobe parport_pc`",
                             "FAIL  libieee1284 cannot open and claim a port:", "korvan --port auto will fall back"})
        EXPECT_NE(doctor.out.find(line), std::string::npos) << line << "\n" << doctor.out;
}

TEST_F(DoctorTest, AnOrdinaryUserIsToldHowToGetThePriorityTheSenderAsksFor)
{
    if (!canRunAsNobody())
        GTEST_SKIP() << "needs root and setpriv to run as an ordinary user";
    const Outcome doctor = shell(kAsNobody + KORVAN_BINARY + " doctor");
    // 127 is the shell's status for a command it cannot find; stopping here keeps a run that never
    // started from being judged by its output.
    ASSERT_NE(doctor.status, 127) << doctor.err;
    EXPECT_NE(doctor.out.find("warn  real-time scheduling (SCHED_FIFO 50) is refused"), std::string::npos) << doctor.out;
    EXPECT_NE(doctor.out.find("korvan asks for 50"), std::string::npos) << doctor.out;
    EXPECT_NE(doctor.out.find("`echo '@lp - rtprio 50' | sudo tee -a /etc/security/limits.d/korvan.conf`"),
              std::string::npos)
        << doctor.out;
}

// The README's steps for a real port or GPIO lines and doctor's fixes are one set of
// commands: every command doctor prints (in backquotes) is in the README as it stands, with
// "$USER" for the user's name.
TEST_F(DoctorTest, EveryCommandItPrintsIsTheReadmes)
{
    const std::string readme = read(std::string(KORVAN_SOURCE_DIR) + "/README.md");
    const std::string me = getpwuid(geteuid())->pw_name;
    // Each report is paired with the user it was made for, since that name has to be turned back
    // into "$USER" before the README is searched.
    std::vector<std::pair<Outcome, std::string>> runs{{korvan("doctor"), me},
                                                      {korvan("doctor --port gpio:gpiochip0:0,1,2"), me}};
    if (canRunAsNobody())
        for (const char* command : {" doctor", " doctor --port gpio:gpiochip0:0,1,2"})
            runs.push_back({shell(kAsNobody + KORVAN_BINARY + command), "nobody"});
    int commands = 0;
    const std::regex quoted("`([^`]+)`");
    for (const auto& [doctor, user] : runs) {
        std::istringstream lines(doctor.out);
        for (std::string line; std::getline(lines, line);) {
            // rfind with position 0 can match at the start of the line alone, so this keeps the
            // fix lines and passes over the rest.
            if (line.rfind("      fix: ", 0) != 0)
                continue;
            for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it) {
                std::string command = (*it)[1];
                // The space in front keeps a longer word that merely ends in the name from
                // matching. For nobody, a command ending in " nobody" has its last six characters
                // replaced.
                if (command.ends_with(" " + user))
                    command.replace(command.size() - user.size(), user.size(), "\"$USER\"");
                EXPECT_NE(readme.find("`" + command + "`"), std::string::npos) << "README lacks `" << command << "`";
                ++commands;
            }
        }
    }
    // Without a single command found, the loop above would pass without having checked anything.
    EXPECT_GT(commands, 0) << "doctor printed no fix at all";
}

}  // namespace
}  // namespace korvan
