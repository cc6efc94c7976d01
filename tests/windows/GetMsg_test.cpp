/*
 * Feeds timed mouse and key events to GetMsg() and checks which window messages come out, and in
 * which order. The table cases share one path: build() shows the window, the case's script
 * schedules the events, and collect() polls until things are quiet. The detail tests call GetMsg()
 * directly to look at what a message list does not show, such as key codes, the pointer's
 * confinement and the global m. A return of 0 means a message was delivered; otherwise msg is left
 * as it was.
 */
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "input_script_fixture.h"
#include "windows/Window.h"

namespace korvan::test {
namespace {

// The window of every case: 300 x 200 at (100, 100); close button centre (387, 112),
// maximise (370, 112), minimise (355, 112). The pointer starts on the client area.
constexpr int kClientX = 250, kClientY = 250;

struct GetMsgCase {
    const char* name;
    int mode;
    std::function<void(InputScript&)> script;
    std::vector<int> messages;  // runs of a repeated button-down message count as one
};

// Lets GoogleTest name the case in a failure instead of dumping the bytes of the struct.
void PrintTo(const GetMsgCase& c, std::ostream* os) { *os << c.name; }

class GetMsgTest : public ToolkitTest, public ::testing::WithParamInterface<GetMsgCase> {
protected:
    mywin w;

    void SetUp() override
    {
        ToolkitTest::SetUp();
        pointerMoveTo(kClientX, kClientY);
    }

    void build(int mode)
    {
        w.creat("Test", mode, 7, 0, 0, 15);
        w.setLocation(100, 100);
        w.setSize(300, 200);
        w.Showwindow();
    }

    // Polls until the script is spent and a further second has passed.
    std::vector<int> collect()
    {
        std::vector<int> got;
        std::int64_t quietSince = -1;
        while (true) {
            MSG msg = WD_MIN;
            char key = 0, ext = 0;
            if (GetMsg(&msg, w, &key, &ext) == 0) {
                // A held button reports its down message on poll after poll, and how many depends
                // on timing. Only neighbours are merged, so a down that follows WD_DBCLK still
                // counts as a new entry.
                const bool repeat = !got.empty() && got.back() == msg &&
                                    (msg == WD_LBUTTONDOWN || msg == WD_RBUTTONDOWN);
                if (!repeat)
                    got.push_back(msg);
                quietSince = -1;
            } else if (input.done()) {
                if (quietSince < 0)
                    quietSince = nowMs();
                // The quiet second is far longer than the 180 ms a release may be held back for a
                // possible double click, so a late message is still collected.
                if (nowMs() - quietSince > 1000)
                    return got;
            }
        }
    }
};

TEST_P(GetMsgTest, Messages)
{
    build(GetParam().mode);
    GetParam().script(input);
    EXPECT_EQ(collect(), GetParam().messages);
}

// Scripts give times in milliseconds. The mode decides which title buttons work: maximise at (370,
// 112) gives WD_MAX in mode 2, but an ordinary release in mode 1, where it is greyed.
const GetMsgCase kCases[] = {
    {"NothingPending", 2, [](InputScript&) {}, {}},
    {"HeldLeftGivesDownsThenOneRelease", 2,
     [](InputScript& s) {
         s.down(10, kLeft);
         s.up(500, kLeft);
     },
     {WD_LBUTTONDOWN, WD_LBUTTONUP}},
    {"RightClick", 2, [](InputScript& s) { s.click(10, 200, 200, kRight); },
     {WD_RBUTTONDOWN, WD_RBUTTONUP}},
    {"DoubleClick", 2,
     [](InputScript& s) {
         s.click(10, 200, 200);
         // The press at 150 comes within the 180 ms after the first release, so WD_DBCLK takes the
         // place of that release. The button stays down until 300, which gives a further down and
         // release.
         s.down(150, kLeft);
         s.up(300, kLeft);
     },
     {WD_LBUTTONDOWN, WD_DBCLK, WD_LBUTTONDOWN, WD_LBUTTONUP}},
    {"SecondPressAfterTheWindowIsAnotherClick", 2,
     [](InputScript& s) {
         s.click(10, 200, 200);
         // At 300 the wait for a second press is over, so the first release has already been
         // reported as an ordinary one.
         s.click(300, 200, 200);
     },
     {WD_LBUTTONDOWN, WD_LBUTTONUP, WD_LBUTTONDOWN, WD_LBUTTONUP}},
    {"RightPressInsideLeftPressLeavesNoTrace", 2,
     [](InputScript& s) {
         s.down(10, kLeft);
         // The right button goes down and up while the left is held, and neither event may appear.
         s.down(50, kRight);
         s.up(100, kRight);
         s.up(200, kLeft);
     },
     {WD_LBUTTONDOWN, WD_LBUTTONUP}},
    {"LeftReleasedWhileRightHeld", 2,
     [](InputScript& s) {
         s.down(10, kLeft);
         s.down(50, kRight);
         // Here the left button goes first, so the right one, still held, does get its own down
         // and release.
         s.up(100, kLeft);
         s.up(300, kRight);
     },
     {WD_LBUTTONDOWN, WD_RBUTTONDOWN, WD_LBUTTONUP, WD_RBUTTONUP}},
    {"RightThenLeftThenBothReleased", 2,
     [](InputScript& s) {
         s.down(10, kRight);
         s.down(50, kLeft);
         s.up(200, kLeft);
         s.up(200, kRight);
     },
     {WD_RBUTTONDOWN, WD_LBUTTONDOWN, WD_LBUTTONUP, WD_RBUTTONUP}},
    {"RightPressInTheDoubleClickWindow", 2,
     [](InputScript& s) {
         s.click(10, 200, 200);
         // A right press during the wait does not make a double click, and must not swallow the
         // pending left release either.
         s.click(100, 200, 200, kRight);
     },
     {WD_LBUTTONDOWN, WD_LBUTTONUP, WD_RBUTTONDOWN, WD_RBUTTONUP}},
    {"ReleaseOverCloseButton", 2, [](InputScript& s) { s.click(10, 387, 112); },
     {WD_LBUTTONDOWN, WD_CLOSE}},
    {"ReleaseOverMinimise", 1, [](InputScript& s) { s.click(10, 355, 112); },
     {WD_LBUTTONDOWN, WD_MIN}},
    {"ReleaseOverLiveMaximise", 2, [](InputScript& s) { s.click(10, 370, 112); },
     {WD_LBUTTONDOWN, WD_MAX}},
    {"ReleaseOverGreyedMaximise", 1, [](InputScript& s) { s.click(10, 370, 112); },
     {WD_LBUTTONDOWN, WD_LBUTTONUP}},
    {"PressOnCloseReleasedElsewhere", 0,
     [](InputScript& s) {
         s.move(10, 387, 112);
         s.down(10, kLeft);
         // The place of the release decides, not that of the press: leaving the close button
         // before letting go gives no WD_CLOSE.
         s.move(100, 200, 200);
         s.up(150, kLeft);
     },
     {WD_LBUTTONDOWN, WD_LBUTTONUP}},
    {"KeysBeforeMouse", 2,
     [](InputScript& s) {
         s.down(0, kLeft);
         // The keys arrive at the same moment as the press and are still delivered first.
         s.type(0, "ab");
         s.up(100, kLeft);
     },
     {WD_KBHIT, WD_KBHIT, WD_LBUTTONDOWN, WD_LBUTTONUP}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, GetMsgTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using GetMsgDetailTest = GetMsgTest;

// A plain test on the alias of the parameterised fixture; it has no parameter, so GetParam() must
// not be used here.
TEST_F(GetMsgDetailTest, ReleaseWaitsOutTheDoubleClickWindowWithThePointerHeld)
{
    build(0);
    input.down(10, kLeft);
    input.up(60, kLeft);
    input.move(100, 10, 10);
    MSG msg = WD_MIN;
    // Both conditions are needed, because msg keeps its old value when GetMsg() has nothing to
    // deliver.
    while (GetMsg(&msg, w) != 0 || msg != WD_LBUTTONUP) {
    }
    // The release at 60 is reported after the full wait of 180 ms, at 240. The move at 100 falls
    // inside that wait.
    EXPECT_EQ(nowMs(), 60 + 180);
    EXPECT_EQ(m.x, kClientX);
    EXPECT_EQ(m.y, kClientY);
    EXPECT_EQ(pointerState().x, kClientX) << "the move during the window was held back";
    EXPECT_EQ(pointerState().maxX, 639) << "confinement lifted afterwards";
    EXPECT_EQ(pointerState().minY, 0);
    EXPECT_EQ(m.lcheck, 0);
}

TEST_F(GetMsgDetailTest, KeyPlaces)
{
    build(0);
    MSG msg = WD_MIN;
    // Started at 'q' so that a zero found later proves GetMsg() wrote it.
    char key = 'q', ext = 'q';

    pushKey('x');
    EXPECT_EQ(GetMsg(&msg, w, &key, &ext), 0);
    EXPECT_EQ(msg, WD_KBHIT);
    EXPECT_EQ(key, 'x');
    EXPECT_EQ(ext, 0);

    pushExtendedKey(SCAN_UP);
    EXPECT_EQ(GetMsg(&msg, w, &key, &ext), 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(ext, SCAN_UP);

    // An extended key puts two codes in the buffer. If just the first were taken, the scan code
    // would turn up as a separate key on the next poll.
    pushExtendedKey(SCAN_DOWN);
    msg = WD_MIN;
    EXPECT_EQ(GetMsg(&msg, w), 0);
    EXPECT_EQ(msg, WD_KBHIT);
    EXPECT_FALSE(kbhit()) << "both codes consumed without places";

    key = 'q';
    ext = 'q';
    msg = WD_DBCLK;
    EXPECT_EQ(GetMsg(&msg, w, &key, &ext), 1);
    EXPECT_EQ(msg, WD_DBCLK) << "nothing pending leaves the message alone";
    EXPECT_EQ(key, 0);
    EXPECT_EQ(ext, 0);
}

// The button latch lives in the global m, not in the window: a press reported to one window must
// still yield its release when another window is polled.
TEST_F(GetMsgDetailTest, LatchesOutliveTheWindow)
{
    build(0);
    pointerSetButton(kLeft, true);
    MSG msg = WD_MIN;
    GetMsg(&msg, w);
    EXPECT_EQ(msg, WD_LBUTTONDOWN);
    EXPECT_EQ(m.lcheck, 1);

    mywin next;
    next.creat("Next", 0, 7, 0, 0, 15);
    next.Showwindow();
    pointerSetButton(kLeft, false);
    EXPECT_EQ(GetMsg(&msg, next), 0);
    EXPECT_EQ(msg, WD_LBUTTONUP);
}

}  // namespace
}  // namespace korvan::test
