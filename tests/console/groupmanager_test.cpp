/*
 * Drives the group manager screen with headless scripts and judges it by what it leaves behind:
 * the bytes of the group files, the commands decoded from the port's writes, the text on stderr
 * and pictures compared with goldens. Group files, port faults and limits are set up before the
 * run, and results are read after it has returned. A group file is a list of numbers in text,
 * closed by -1.
 */
#include <csignal>
#include <sys/resource.h>

#include "groupmanager_fixture.h"

namespace korvan::screentest {
namespace {

TEST_F(GroupManagerTest, PlusWithANewNameAndYesCreatesTheGroupAndAddsNumbers)
{
    // The last line typed offers 12, 7 and 5, of which only 7 is new, so 5 12 grows to 5 12 7:
    // numbers are appended in the order typed, not sorted.
    const std::string script = named("pumps", at::plus) + "snap offer.png\n" + click(at::yes, 600) +
                               "type 5\nwait 100\nsnap prompt.png\nkey enter\nwait 300\nkey enter\nwait 300\n" +
                               answer("12", "enter") + answer("12 7 5", "enter") + "key enter\nwait 300\nkey x\nwait 500\n" +
                               "move 100 400\nwait 300\nsnap after.png\n";
    EXPECT_EQ(runGroup(script), 0);
    EXPECT_EQ(groupBytes("pumps"), " 5 12 7 -1");
    expectGolden("offer.png", "groupmanager_create_offer");
    expectGolden("prompt.png", "groupmanager_prompt_echo");
    expectGolden("after.png", "groupmanager_restarted");
}

TEST_F(GroupManagerTest, CreateOfferNoRestartsAndCloseGoesToTheMainScreen)
{
    // NO: a fresh group manager, no file. The box's close button: the main screen, from which
    // the panel switches device 3 (so the main screen really was shown).
    const std::string script = named("new", at::plus) + click(at::no, 600) + named("new", at::plus) +
                               click(at::boxClose, 600) + std::string{kToPanel} +
                               "click 290 133\ntype 3\nclick 230 125\nwait 1500\n" + click(at::boxClose) +
                               std::string{kToGroup};
    EXPECT_EQ(runGroup(script), 0);
    EXPECT_EQ(groupFiles(), 0u);
    EXPECT_EQ(switched(), (std::vector<Switched>{{3, Command::On}}));
}

TEST_F(GroupManagerTest, AddSkipsPresentNumbersAndTheTerminatorAndAsksAgainAfterNonNumbers)
{
    writeGroup("g", " 5 -1");
    // No further key follows abc and 40000, because the prompt asks again by itself; 40000 is
    // above its limit of 32767. After 1x a number has been read, and key x ends the adding.
    const std::string script = named("g", at::plus) + answer("5", "enter") + answer("-1", "enter") +
                               "type abc\nkey enter\nwait 300\ntype 40000\nkey enter\nwait 300\n" +
                               "type 1x\nkey enter\nwait 300\nkey x\nwait 500\n";
    EXPECT_EQ(runGroup(script), 0);
    EXPECT_EQ(groupBytes("g"), " 5 1 -1") << "abc and 40000 were discarded; 1 was read, x dropped with its line";
}

TEST_F(GroupManagerTest, NumbersLeftOnALineDoNotReachTheNextAction)
{
    writeGroup("g", " -1");
    const std::string script = named("g", at::plus) + answer("5 6") + named("g", at::minus) + answer("5");
    EXPECT_EQ(runGroup(script), 0);
    EXPECT_EQ(groupBytes("g"), " -1");
}

TEST_F(GroupManagerTest, KeysTypedWhileWaitingDoNotReachThePrompt)
{
    writeGroup("g", " -1");
    EXPECT_EQ(runGroup("type 9\nkey enter\nwait 300\n" + named("g", at::plus) + answer("5")), 0);
    EXPECT_EQ(groupBytes("g"), " 5 -1");
}

TEST_F(GroupManagerTest, RemoveRewritesWithoutTheNumber)
{
    writeGroup("g", " 5 12\n 7 -1");
    // 99 is not in the group and -1 is the end mark, so both leave the list alone; the 5 between
    // them changes it.
    const std::string script = named("g", at::minus) + answer("99", "enter") + answer("5", "enter") + answer("-1");
    EXPECT_EQ(runGroup(script), 0);
    EXPECT_EQ(groupBytes("g"), " 12 7 -1");
}

TEST_F(GroupManagerTest, OnSendsTheGroupInFileOrderAndOffForEmptyGroupSendsNothing)
{
    writeGroup("pair", " 5 12 -1");
    writeGroup("none", " -1");
    // The empty group is put between the two runs of pair, so that anything it sent would show up
    // in the middle of the expected list.
    const std::string script = named("pair", at::on) + "wait 2500\n" + named("none", at::off) + "wait 2500\n" +
                               named("pair", at::off) + "wait 2500\n";
    EXPECT_EQ(runGroup(script), 0);
    EXPECT_EQ(switched(), (std::vector<Switched>{{5, Command::On}, {12, Command::On}, {5, Command::Off},
                                                 {12, Command::Off}}));
}

// The prompt takes -32768 to 32767, but no negative number is a device: it must not go out
// as device 0.
TEST_F(GroupManagerTest, ANegativeEntryIsSkippedAndReported)
{
    writeGroup("g", " 5 -3 12 -1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(runGroup(named("g", at::on) + "wait 2500\n"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("korvan: group g: device -3 on skipped: not a device number"), std::string::npos) << err;
    // Device 12 stands after the bad entry and must still be switched. A -3 sent as 0 would appear
    // between the two.
    EXPECT_EQ(switched(), (std::vector<Switched>{{5, Command::On}, {12, Command::On}}));
}

TEST_F(GroupManagerTest, FailedSendIsNoticedAndSwitchesNothing)
{
    writeGroup("g", " 7 -1");
    // Writes count from 0, so three succeed and the fourth fails, before the command value for
    // device 7 is written.
    port.failFrom = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(runGroup(named("g", at::on) + "wait 600\nsnap notsent.png\nwait 1500\n"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("group g was not switched"), std::string::npos);
    EXPECT_TRUE(switched().empty());
    expectGolden("notsent.png", "groupmanager_data_not_sent");
}

TEST_F(GroupManagerTest, ACommandDisturbedOnBothTriesIsNotSent)
{
    writeGroup("g", " 7 -1");
    port.lateUs = 8000;  // a start pulse of 58 ms, a count gap of 9 ms
    testing::internal::CaptureStderr();
    // The picture is taken after 900 ms, not 600 as for a failed write, since the notice comes
    // only after the second try.
    EXPECT_EQ(runGroup(named("g", at::on) + "wait 900\nsnap notsent.png\nwait 1500\n"), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("korvan: group g: device 7 on NOT sent: timing disturbed (start pulse of 58000 us"),
              std::string::npos)
        << err;
    expectGolden("notsent.png", "groupmanager_data_not_sent");
}

struct NoticeCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* group;   // typed into the field ("" for none)
    const char* button;  // one of the places
    const char* golden;  // "" for no picture
};

// GoogleTest finds this through the namespace of NoticeCase; without it a failure would show the
// struct as raw bytes.
void PrintTo(const NoticeCase& c, std::ostream* os)
{
    *os << c.name;
}

class GroupNotice : public GroupManagerTest, public testing::WithParamInterface<NoticeCase> {};

// Each notice stays until a key, touches no file, and a fresh screen follows that works.
TEST_P(GroupNotice, WaitsForAKeyThenRestarts)
{
    writeGroup("real", " 4 -1");
    const NoticeCase& c = GetParam();
    std::string script = *c.group ? named(c.group, c.button) : click(c.button);
    // The click on ON falls while the notice is up and has 3000 ms to show any effect; key q then
    // ends the notice.
    script += "snap notice.png\nwait 3000\nclick " + at::on + "\nwait 3000\nkey q\nwait 500\n";
    script += named("real", at::on) + "wait 2500\n";
    EXPECT_EQ(runGroup(script), 0);
    EXPECT_EQ(switched(), (std::vector<Switched>{{4, Command::On}})) << "clicks during the notice do nothing";
    EXPECT_EQ(groupFiles(), 1u);
    EXPECT_EQ(groupBytes("real"), " 4 -1");
    if (*c.golden)
        expectGolden("notice.png", c.golden);
}

// The places are 220 170 for plus, 380 170 for minus, 225 125 for on and 375 125 for off. Plus has
// no row with the name nothing, because a usable new name leads to the offer to create the group.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupNotice,
    testing::Values(NoticeCase{"EmptyNamePlus", "", "220 170", "groupmanager_notice_no_name"},
                    NoticeCase{"EmptyNameMinus", "", "380 170", ""}, NoticeCase{"EmptyNameOn", "", "225 125", ""},
                    NoticeCase{"EmptyNameOff", "", "375 125", ""},
                    NoticeCase{"MissingMinus", "nothing", "380 170", "groupmanager_notice_invalid_name"},
                    NoticeCase{"MissingOn", "nothing", "225 125", ""},
                    NoticeCase{"MissingOff", "nothing", "375 125", ""},
                    NoticeCase{"SlashPlus", "../real", "220 170", ""}, NoticeCase{"SlashOn", "sub/real", "225 125", ""},
                    NoticeCase{"HiddenPlus", ".real", "220 170", ""}, NoticeCase{"DashPlus", "-real", "220 170", ""},
                    NoticeCase{"DashOn", "-real", "225 125", ""}),
    [](const auto& info) { return std::string{info.param.name}; });

TEST_F(GroupManagerTest, FailedWriteIsNoticedAndKeepsTheOldFile)
{
    // A group too large for the files this process may write: the rewrite fails.
    std::string bytes;
    // 2000 entries of 6 bytes and 3 for the end mark make 12003 bytes. Without 10000 the rewrite
    // still needs 11997, more than the 8192 allowed below.
    for (int n = 10000; n < 12000; ++n)
        bytes += " " + std::to_string(n);
    bytes += " -1";
    writeGroup("big", bytes);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the file size limit raises SIGXFSZ, whose default action kills the process.
    // Ignored, it lets the write fail with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; with the hard limit unchanged, the process may raise the
    // soft one again afterwards.
    rlimit small = saved;
    small.rlim_cur = 8192;  // room for the pictures, not for the group
    ::setrlimit(RLIMIT_FSIZE, &small);
    testing::internal::CaptureStderr();
    const int status = runGroup(named("big", at::minus) + "type 10000\nkey enter\nwait 300\nsnap notsaved.png\n" +
                                "key x\nwait 500\n");
    const std::string err = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored after the limit, so that no write in between can meet the limit with the killing
    // default.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find("big.data"), std::string::npos) << err;
    EXPECT_EQ(groupBytes("big"), bytes);
    expectGolden("notsaved.png", "groupmanager_notice_not_saved");
}

TEST_F(GroupManagerTest, UncreatableGroupIsNoticed)
{
    // A directory where the group's lock file belongs: the group cannot be written.
    std::filesystem::create_directory(workDir / ".new.data.lock");
    testing::internal::CaptureStderr();
    EXPECT_EQ(runGroup(named("new", at::plus) + click(at::yes, 600) + "wait 300\nkey x\nwait 500\n"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not saved"), std::string::npos);
    EXPECT_EQ(groupFiles(), 0u);
}

TEST_F(GroupManagerTest, RightButtonHintsOverPlusAndMinusOnly)
{
    // The waits of 1000 ms let a hint disappear before the next step. The press at 300 100 hits
    // neither button, so quiet.png must equal the plain screen.
    const std::string script = "move 220 170\ndown right\nwait 50\nup right\nwait 600\nsnap hintadd.png\nwait 1000\n"
                               "move 380 170\ndown right\nwait 50\nup right\nwait 600\nsnap hintrem.png\nwait 1000\n"
                               "rclick 300 100\nwait 500\nmove 100 400\nwait 300\nsnap quiet.png\n";
    EXPECT_EQ(runGroup(script), 0);
    expectGolden("hintadd.png", "groupmanager_hint_add");
    expectGolden("hintrem.png", "groupmanager_hint_remove");
    expectGolden("quiet.png", "groupmanager");
}

TEST_F(GroupManagerTest, RightButtonHeldOverPlusRepeatsTheHint)
{
    // The button stays down for both pictures, taken 1600 and 2300 ms after the press: one in the
    // pause, one during a repeat.
    const std::string script = "move 220 170\ndown right\nwait 1600\nsnap between.png\nwait 700\nsnap again.png\n"
                               "up right\nwait 1500\n";
    EXPECT_EQ(runGroup(script), 0);
    expectGolden("again.png", "groupmanager_hint_add");
    const PngRead between = readPng(workDir / "between.png");
    const PngRead hinted = readPng(workDir / "again.png");
    ASSERT_TRUE(between.image && hinted.image);
    EXPECT_NE(between.image->rgb, hinted.image->rgb) << "the hint is gone between its two showings";
}

TEST_F(GroupManagerTest, BackLeadsToThePanelAndMinimiseToTheMainScreen)
{
    // Back: the panel's ON switches device 2. Minimise, then the main screen's way to the
    // panel: device 6. Maximise does nothing.
    const std::string script = click(at::maximise) + click(at::back, 600) +
                               "click 290 133\ntype 2\nclick 230 125\nwait 1500\n" + std::string{kToGroup} +
                               click(at::minimise, 600) + std::string{kToPanel} +
                               "click 290 133\ntype 6\nclick 230 125\nwait 1500\n" + std::string{kToGroup};
    EXPECT_EQ(runGroup(script), 0);
    EXPECT_EQ(switched(), (std::vector<Switched>{{2, Command::On}, {6, Command::On}}));
}

TEST_F(GroupManagerTest, CloseButtonEndsTheProgram)
{
    // The script goes on for 60 seconds after the click. If the button did not end the program,
    // the script would run out and give status 124, not 0.
    EXPECT_EQ(run(std::string{kLogIn} + std::string{kToPanel} + std::string{kToGroup} + click(at::close) +
                  "wait 60000\n"),
              0);
}

}  // namespace
}  // namespace korvan::screentest
