// The console on the real clock, fed as the window host feeds it: how often the program's
// thread wakes on an idle screen, and how soon a click shows. The bounds are wide (a loaded
// machine must pass); the benchmarks in bench/ give the figures.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "screens_fixture.h"

namespace korvan::screentest {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Voluntary and involuntary context switches of one thread of this process so far.
long wakesOf(pid_t tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

// Waits up to the limit for the condition; true when it came.
template <class Condition>
bool within(std::chrono::milliseconds limit, Condition condition)
{
    const auto until = Steady::now() + limit;
    while (!condition()) {
        if (Steady::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void clickAt(int x, int y)
{
    pointerMoveTo(x, y);
    pointerSetButton(0, true);
    std::this_thread::sleep_for(60ms);
    pointerSetButton(0, false);
}

using RealClockScreensTest = ScreensTest;

TEST_F(RealClockScreensTest, AnIdleMainScreenWakesSeldomAndAClickShowsWithinAFrame)
{
    std::atomic<pid_t> programThread{0};
    int status = -1;
    std::thread program([&] {
        programThread = static_cast<pid_t>(::syscall(SYS_gettid));
        try {
            status = runProgram(testConfig());
        } catch (const ProgramEnd& end) {
            status = end.status;
        }
    });
    std::this_thread::sleep_for(300ms);
    clickAt(300, 228);
    std::this_thread::sleep_for(500ms);
    for (char c : std::string(kTestPassword))
        pushKey(static_cast<std::uint8_t>(c));
    pushKey(13);
    // The main screen: its upper panel black, "Control Pannel" raised (light top edge).
    ASSERT_TRUE(within(15s, [] { return getpixel(20, 100) == 0 && getpixel(60, 400) == 15; }))
        << "the main screen did not come";
    std::this_thread::sleep_for(300ms);

    const long wakesBefore = wakesOf(programThread);
    const auto idleStart = Steady::now();
    std::this_thread::sleep_for(2s);
    const double seconds = std::chrono::duration<double>(Steady::now() - idleStart).count();
    const double wakesPerSecond = static_cast<double>(wakesOf(programThread) - wakesBefore) / seconds;
    EXPECT_LT(wakesPerSecond, 200) << "the program thread woke " << wakesPerSecond << " times a second";

    // The button's pressed look (dark top edge) within a few frames of the press.
    pointerMoveTo(115, 410);
    std::this_thread::sleep_for(50ms);
    const auto pressed = Steady::now();
    pointerSetButton(0, true);
    ASSERT_TRUE(within(2s, [] { return getpixel(60, 400) == 8; }));
    EXPECT_LT(Steady::now() - pressed, 100ms);
    pointerSetButton(0, false);

    requestEnd(0);
    program.join();
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace korvan::screentest
