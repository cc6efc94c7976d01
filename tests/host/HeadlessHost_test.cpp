/*
 * Tests the headless host, which runs a program function against a script on virtual time. The
 * program loops poll the input and call delay(1) to move the clock on, so that script lines fall
 * due; results come from captured variables, the returned status, stderr and the PNG files. Many
 * of these loops have no way out of their own: the script running out ends them at a poll, with
 * status 124. Where a test runs the host more than once, it calls resetMachine in between so that
 * the next run starts afresh.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "host/headless/HeadlessHost.h"
#include "host/headless/Png.h"
#include "host/headless/ScriptRunner.h"
#include "host_fixture.h"
#include "platform/clock.h"
#include "platform/Framebuffer.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"

namespace korvan {
namespace {

using HeadlessHostTest = HostTest;

ScriptSteps script(std::string_view text)
{
    ParsedScript parsed = parseScript(text);
    // The message is built only when the check fails, so an empty error is not dereferenced on
    // success.
    EXPECT_FALSE(parsed.error) << parsed.error->message();
    return parsed.steps;
}

// Function 1 of the mouse interrupt 0x33 shows the pointer, which a snap then includes.
void showPointer()
{
    REGS r{};
    r.x.ax = 1;
    int86(0x33, &r, &r);
}

TEST_F(HeadlessHostTest, LinesTakeEffectAtTheirVirtualTime)
{
    std::int64_t movedAt = -1, keyAt = -1, releasedAt = -1;
    int key = 0;
    // The move is due at 100 ms, the key and the press at 200 and the release at 250. The last
    // wait keeps the script from running out, with status 124, before the loop returns.
    const int status = runHeadless({script("wait 100\nmove 5 6\nwait 100\nkey a\nclick 7 8\nwait 1000"), {}, false},
                                   [&] {
                                       for (;;) {
                                           const PointerState p = pointerState();
                                           if (movedAt < 0 && p.x == 5 && p.y == 6)
                                               movedAt = nowUs();
                                           if (keyAt < 0 && kbhit()) {
                                               keyAt = nowUs();
                                               key = getch();
                                           }
                                           // releasedAt serves as a state: -1 before the press, 0
                                           // while the button is down. The first round with the
                                           // button up again returns the virtual time in ms as the
                                           // status.
                                           if (p.buttons & 1)
                                               releasedAt = 0;
                                           else if (releasedAt == 0)
                                               return static_cast<int>(nowUs() / 1000);
                                           delay(1);
                                       }
                                   });
    EXPECT_GE(movedAt, 100'000);
    EXPECT_LT(movedAt, 102'000);  // one delay(1) of the loop, and its polls
    EXPECT_GE(keyAt, 200'000);
    EXPECT_LT(keyAt, 202'000);
    EXPECT_EQ(key, 'a');
    EXPECT_GE(status, 250);  // the click's button went up 50 ms after it went down
    EXPECT_LE(status, 251);
}

TEST_F(HeadlessHostTest, AWaitReadLateStillRunsInFull)
{
    std::int64_t downFrom = -1, downUntil = -1;
    // By the clock alone both button lines would be due, at 10 and 60 ms, before the program looks
    // at 1000 ms, and the press would never be seen. Instead the 50 ms count from when the press
    // takes effect.
    runHeadless({script("wait 10\ndown left\nwait 50\nup left\nwait 100"), {}, false}, [&] {
        delay(1000);  // busy: the button goes down while nobody looks
        for (;;) {
            kbhit();
            const bool down = pointerState().buttons & 1;
            if (down && downFrom < 0)
                downFrom = nowUs();
            if (!down && downFrom >= 0 && downUntil < 0)
                downUntil = nowUs();
            delay(1);
        }
        // Not reached, but it gives the lambda its int result.
        return 0;
    });
    EXPECT_GE(downFrom, 1'000'000);
    EXPECT_NEAR(static_cast<double>(downUntil - downFrom), 50'000.0, 1'100.0);
}

TEST_F(HeadlessHostTest, TypedKeysGoInAsTheyAreReadAndWhatFollowsFindsThemAll)
{
    // In the first case four keys are read at about 0, 1, 2 and 3 ms, so the click can come from 3
    // ms on. In the second the 100 ms run from the type line, not from the last key. In the third
    // nobody reads, so the click waits until the patience has run out and finds all three keys
    // waiting.
    const struct {
        const char* name;
        const char* text;
        bool reads;               // the program reads a key each millisecond
        std::string typedAtDown;  // what the program has read when the button goes down
        std::int64_t downFrom, downBefore;
    } cases[] = {
        {"a click right after type", "type 1234\nclick 5 5\nwait 100", true, "1234", 3'000, 5'000},
        {"a wait after type counts from the line", "type 12\nwait 100\nclick 5 5\nwait 100", true, "12", 100'000,
         101'000},
        {"a screen that reads no keys", "type abc\nclick 5 5\nwait 100", false, "", ScriptRunner::kTypedKeyPatienceUs,
         ScriptRunner::kTypedKeyPatienceUs + 1'000},
    };
    for (const auto& c : cases) {
        resetMachine();
        std::string read;
        std::int64_t downAt = -1;
        std::size_t waitingAtDown = 0;
        runHeadless({script(c.text), {}, false}, [&] {
            for (;;) {
                if (c.reads && kbhit())
                    read += static_cast<char>(getch());
                REGS r{};
                r.x.ax = 3;  // the mouse driver's button state: an input poll
                // This poll is needed in the third case, where kbhit is not called.
                int86(0x33, &r, &r);
                if (downAt < 0 && (r.x.bx & 1)) {
                    downAt = nowUs();
                    waitingAtDown = keysWaiting();
                    EXPECT_EQ(read, c.typedAtDown) << c.name;
                }
                delay(1);
            }
            return 0;
        });
        EXPECT_GE(downAt, c.downFrom) << c.name;
        EXPECT_LT(downAt, c.downBefore) << c.name;
        EXPECT_EQ(waitingAtDown, c.reads ? 0u : 3u) << c.name;
    }
}

TEST_F(HeadlessHostTest, ScriptRunOutEndsAPollingProgramWith124)
{
    std::int64_t lastSeen = 0;
    const int status = runHeadless({script("wait 500"), {}, false}, [&] {
        for (;;) {
            // Set before the poll, so it holds the time at which the poll ended the program.
            lastSeen = nowUs();
            kbhit();
            delay(1);
        }
        return 0;
    });
    EXPECT_EQ(status, 124);
    EXPECT_GE(lastSeen, 499'000);
    EXPECT_LE(lastSeen, 501'000);
}

TEST_F(HeadlessHostTest, ProgramThatEndsFirstKeepsItsStatus)
{
    // The result type is written out because programExit does not return and the lambda has no
    // return statement to take it from.
    EXPECT_EQ(runHeadless({script("wait 5000"), {}, false}, []() -> int { delay(100); programExit(3); }), 3);
    resetMachine();
    // An empty script has run out at once, but a program that never polls is not stopped.
    EXPECT_EQ(runHeadless({{}, {}, false}, [] { delay(2000); return 1; }), 1);
}

TEST_F(HeadlessHostTest, VerboseShowsOnlyTheLengthOfWhatIsTypedIntoAPassword)
{
    testing::internal::CaptureStderr();
    std::string typed;
    runHeadless({script("type open\nwait 100\ntype s3cr3t pw\nkey x\nkey enter\nwait 100\ntype plain\nwait 100"), {},
                 true},
                [&] {
                    delay(50);
                    {
                        const SecretTyping password;
                        while (nowUs() < 150'000)
                            delay(1);
                    }
                    for (;;) {
                        while (kbhit())
                            typed += static_cast<char>(getch());
                        delay(1);
                    }
                    return 0;
                });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(typed, "opens3cr3t pwx\rplain") << "the keys themselves arrive unchanged";
    for (const char* shown : {"line 1: type open\n", "line 3: type (9 characters)\n", "line 4: key (1 character)\n",
                              "line 5: key enter\n", "line 7: type plain\n"})
        EXPECT_NE(err.find(shown), std::string::npos) << shown << " in\n" << err;
    EXPECT_EQ(err.find("s3cr3t"), std::string::npos) << err;
}

TEST_F(HeadlessHostTest, LeavesTheClockItFound)
{
    // The host uses a virtual clock for the run; comparing addresses shows that the same clock
    // object is back in place afterwards.
    Clock* before = &clock();
    runHeadless({script("wait 5"), {}, false}, [] { delay(10'000); return 0; });
    EXPECT_EQ(&clock(), before);
}

class HeadlessPictures : public HostTest {
protected:
    // Draws a few bars and shows the pointer at (100, 50), then waits for the script to end.
    int drawAndRun(const std::string& scriptText, std::optional<std::filesystem::path> finalSnap)
    {
        return runHeadless({script(scriptText), std::move(finalSnap), false}, [] {
            initgraph(VGA, VGAHI, "");
            setfillstyle(SOLID_FILL, 14);
            bar(10, 10, 200, 100);
            setfillstyle(SOLID_FILL, 1);
            bar(300, 200, 639, 479);
            showPointer();
            for (;;) {
                kbhit();
                delay(1);
            }
            return 0;
        });
    }

    static std::vector<std::uint8_t> bytes(const std::filesystem::path& path)
    {
        // Binary, so that each byte is kept; a file that cannot be opened gives an empty result.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(HeadlessPictures, SnapShowsThePointerAndTheSameScriptGivesTheSameBytes)
{
    const std::string text = "move 100 50\nwait 20\nsnap " + file("a.png").string() + "\nwait 10";
    EXPECT_EQ(drawAndRun(text, file("final1.png")), 124);
    // Kept in memory, as the second run writes a.png again.
    const auto first = bytes(file("a.png"));
    resetMachine();
    EXPECT_EQ(drawAndRun(text, file("final2.png")), 124);
    EXPECT_EQ(bytes(file("a.png")), first);
    EXPECT_EQ(bytes(file("final1.png")), bytes(file("final2.png")));

    const PngRead read = readPng(file("a.png"));
    ASSERT_TRUE(read.image) << read.error;
    ASSERT_EQ(read.image->width, 640);
    ASSERT_EQ(read.image->height, 480);
    const auto pixel = [&](int x, int y) {
        const auto* p = &read.image->rgb[static_cast<std::size_t>((y * 640 + x) * 3)];
        return Rgb{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(10, 10), (Rgb{255, 255, 85}));  // yellow bar
    EXPECT_EQ(pixel(5, 5), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(100, 50), (Rgb{0, 0, 0}));        // the pointer's outline at its hot spot
    EXPECT_EQ(pixel(101, 53), (Rgb{255, 255, 255}));  // and its white fill, over the bar

    const std::string raw(first.begin(), first.end());
    // These PNG chunks hold a time or free text, such as a date that would make two runs differ.
    for (const char* chunk : {"tIME", "tEXt", "zTXt", "iTXt"})
        EXPECT_EQ(raw.find(chunk), std::string::npos) << chunk;
}

TEST_F(HeadlessPictures, FinalSnapIsWrittenWhateverEndsTheProgram)
{
    const int status = runHeadless({script("wait 10"), file("end.png"), false}, []() -> int {
        initgraph(VGA, VGAHI, "");
        setfillstyle(SOLID_FILL, 4);
        bar(0, 0, 639, 479);
        // The program leaves at 5 ms, before the script's 10 have passed, so the picture follows
        // from its own exit.
        delay(5);
        programExit(1);
    });
    EXPECT_EQ(status, 1);
    const PngRead read = readPng(file("end.png"));
    ASSERT_TRUE(read.image) << read.error;
    EXPECT_EQ((Rgb{read.image->rgb[0], read.image->rgb[1], read.image->rgb[2]}), (Rgb{170, 0, 0}));
}

TEST_F(HeadlessPictures, APictureThatCannotBeWrittenFailsTheRun)
{
    testing::internal::CaptureStderr();
    const int status = drawAndRun("snap " + file("no/such/dir/a.png").string() + "\nwait 5", std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    // A failed picture outweighs the 124 of a script that ran out.
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("no/such/dir/a.png"), std::string::npos) << err;
}

TEST_F(HeadlessHostTest, LoadScriptNamesTheFileAndTheLine)
{
    EXPECT_NE(loadScript(file("missing.script")).error.value_or("").find("missing.script"), std::string::npos);
    EXPECT_TRUE(loadScript(file("")).error);  // the directory itself
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before it is loaded.
    std::ofstream(file("bad.script")) << "wait 1\nwiat 2\n";
    const LoadedScript bad = loadScript(file("bad.script"));
    ASSERT_TRUE(bad.error);
    EXPECT_NE(bad.error->find("bad.script: line 2: unknown command \"wiat\": wiat 2"), std::string::npos) << *bad.error;
    std::ofstream(file("good.script")) << "wait 1\n";
    EXPECT_EQ(loadScript(file("good.script")).steps.size(), 1u);
}

}  // namespace
}  // namespace korvan
