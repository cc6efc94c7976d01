/*
 * Runs the whole console on scripts and checks the exit status, the text on stderr and the device
 * commands that the recording port has seen. Status 2 stands for a missing password hash, 3 for a
 * port that cannot be reset, 124 for a script that ran out and 0 for an ordinary end. The fixture
 * brings a new port for each test, so faults such as failFrom must be set before run, and switched
 * is read after it.
 */
#include <gtest/gtest.h>

#include "host/headless/Png.h"
#include "screens_fixture.h"

namespace korvan::screentest {
namespace {

bool mentions(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

// Closing the panel ends the program with status 0; a script that merely runs out gives 124.
const std::string kClosePanel = "click 387 82\nwait 500\n";

TEST_F(ScreensTest, WithoutAPasswordHashTheConsoleExplainsAndEndsWithStatus2)
{
    testing::internal::CaptureStderr();
    ProgramConfig config = testConfig();
    config.passwordHash.clear();
    EXPECT_EQ(run("wait 100\n", config), 2);
    EXPECT_TRUE(mentions(testing::internal::GetCapturedStderr(), "korvan passwd"));
    // Not even the reset to 0 is written: the hash is checked before the port is touched.
    EXPECT_TRUE(port.writes.empty());
}

TEST_F(ScreensTest, APortThatCannotBeResetEndsTheProgramWithStatus3)
{
    port.failFrom = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("wait 100\n"), 3);
    EXPECT_TRUE(mentions(testing::internal::GetCapturedStderr(), "cannot be set to 0"));
}

struct FieldCase {
    const char* name;
    const char* typed;
};

class UnnamedDevice : public ScreensTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(UnnamedDevice, SendsNothingAndTheNextPanelStillWorks)
{
    std::string script = std::string{kLogIn} + std::string{kToPanel};
    if (*GetParam().typed != '\0')
        script += "click 290 133\ntype " + std::string{GetParam().typed} + "\n";
    script += "click 230 125\nwait 1500\n";  // ON: the notice, then a fresh panel
    // Switching device 0 off shows that the new panel works. Had the bad entry been taken as 0, an
    // On for device 0 would come before it.
    script += "click 290 133\ntype 0\nclick 370 125\nwait 1500\n" + kClosePanel;
    EXPECT_EQ(run(script), 0);
    EXPECT_EQ(switched(), (std::vector<Switched>{{0, Command::Off}}));
}

INSTANTIATE_TEST_SUITE_P(Field, UnnamedDevice,
                         testing::Values(FieldCase{"Empty", ""}, FieldCase{"Negative", "-3"},
                                         FieldCase{"Letters", "ab"}),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(ScreensTest, AFailedWriteIsReportedOnStderrAndSwitchesNothing)
{
    port.failFrom = 3;  // the reset, then the start pulse and its end
    testing::internal::CaptureStderr();
    const std::string script = std::string{kLogIn} + std::string{kToPanel} +
                               "click 290 133\ntype 7\nclick 230 125\nwait 1500\n" + kClosePanel;
    EXPECT_EQ(run(script), 0);
    EXPECT_TRUE(mentions(testing::internal::GetCapturedStderr(), "not sent"));
    EXPECT_TRUE(switched().empty());
}

TEST_F(ScreensTest, SelectAllIgnoresTheTypedNumberAndSwitchesDevices0To19Off)
{
    // 264 159 selects all devices, 370 125 is OFF and 268 172 confirms. Were the typed 7 used,
    // only device 7 would be switched.
    const std::string script = std::string{kLogIn} + std::string{kToPanel} +
                               "click 290 133\ntype 7\nkey enter\nclick 264 159\n"
                               "click 370 125\nwait 300\nclick 268 172\nwait 5000\n" +
                               kClosePanel;
    EXPECT_EQ(run(script), 0);
    std::vector<Switched> expected;
    for (int device = 0; device < 20; ++device) expected.push_back({device, Command::Off});
    EXPECT_EQ(switched(), expected);
}

// The script runs out while the twenty frames go out: the end is honoured only at the next
// input poll, after the sequence, so every frame is whole and the lines end at 0.
TEST_F(ScreensTest, AnEndRequestedDuringSelectAllWaitsForTheSequenceToFinish)
{
    const std::string script = std::string{kLogIn} + std::string{kToPanel} +
                               "click 264 159\nclick 230 125\nwait 300\nmove 268 172\n"
                               "down left\nwait 50\nup left\nwait 800\n";
    EXPECT_EQ(run(script), 124);
    const std::vector<Switched> sent = switched();
    // Stops the test on a wrong count, since the loop below indexes twenty elements.
    ASSERT_EQ(sent.size(), 20u);
    for (int device = 0; device < 20; ++device)
        EXPECT_EQ(sent[device], (Switched{device, Command::On}));
    EXPECT_EQ(port.writes.back(), 0);
}

// After "SIGN OUT" the login dialog looks as after a first start; only the credits line
// (rows 376 to 395 of the band), whose counters carry on, may differ.
TEST_F(ScreensTest, SignOutShowsTheLoginDialogAsAfterAFirstStart)
{
    const std::filesystem::path first = stateDir / "first.png";
    const std::filesystem::path again = stateDir / "again.png";
    // Both pictures are taken with the pointer at 600 20, because a snap includes the pointer and
    // a different place would count as a difference.
    const std::string script = "move 600 20\nwait 300\nsnap " + first.string() + "\n" +
                               std::string{kLogIn} + "click 510 410\nmove 600 20\nwait 300\nsnap " +
                               again.string() + "\nkey esc\nwait 300\n";
    ASSERT_EQ(run(script), 0);
    const PngRead a = readPng(first);
    const PngRead b = readPng(again);
    ASSERT_TRUE(a.image && b.image) << a.error << b.error;
    int differing = 0;
    for (int y = 0; y < 480; ++y) {
        if (y >= 376 && y <= 395) continue;
        for (int x = 0; x < 640; ++x)
            for (int k = 0; k < 3; ++k) {
                // Three bytes per pixel, row by row: x 2, y 1, k 0 gives (640 + 2) * 3 = 1926.
                const std::size_t at = (static_cast<std::size_t>(y) * 640 + x) * 3 + k;
                // Adds 1 for each colour component that differs, so one pixel can count up to 3.
                differing += a.image->rgb[at] != b.image->rgb[at];
            }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(port.writes, (std::vector<std::uint8_t>{0, 0}));  // the reset at each start
}

}  // namespace
}  // namespace korvan::screentest
