#include "platform/clock.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(VirtualClockTest, DelaysAndWaitsAdvanceExactly) {
    VirtualClock vc;
    setClock(&vc);
    std::vector<std::int64_t> seen;
    vc.setObserver([&](std::int64_t t) { seen.push_back(t); });
    for (int i = 0; i < 3; ++i) delay(1);
    vc.chargePoll({});
    delay(30);
    vc.preciseUntilUs(40'000);
    vc.sleepUntilUs(100);  // the past: time stays
    EXPECT_EQ(nowUs(), 40'000);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1000, 2000, 3000, 3005, 33'005, 40'000}));
    setClock(nullptr);
}

TEST(VirtualClockTest, SameCallsGiveSameTimes) {
    auto run = [] {
        VirtualClock vc;
        setClock(&vc);
        for (int i = 0; i < 100; ++i) {
            vc.chargePoll({});
            delay(i % 3);
        }
        const std::int64_t t = nowUs();
        setClock(nullptr);
        return t;
    };
    EXPECT_EQ(run(), run());
    EXPECT_EQ(run(), 100 * 5 + 33 * 1000 + 33 * 2000);
}

// A loop of polls from `sites` places in turn until the observer's action at 1 s: the
// virtual time at which the loop first sees the action, and how many polls it made.
struct PollLoop {
    int sites;
    bool stateChanges = false;
    bool readsTheClock = false;
};
std::pair<std::int64_t, std::int64_t> runUntilAction(const PollLoop& loop, bool skipping) {
    constexpr std::int64_t kActionUs = 1'000'000;
    VirtualClock vc;
    setClock(&vc);
    std::int64_t seenAt = -1;
    vc.setObserver([&](std::int64_t t) {
        if (t >= kActionUs && seenAt < 0) seenAt = t;
    });
    if (skipping) vc.setNextAction([] { return kActionUs; });
    std::int64_t polls = 0;
    for (; seenAt < 0; ++polls) {
        vc.chargePoll({static_cast<std::uintptr_t>(polls % loop.sites), loop.stateChanges ? static_cast<std::uint64_t>(polls) : 0});
        if (loop.readsTheClock) nowUs();
    }
    setClock(nullptr);
    return {seenAt, polls};
}

TEST(VirtualClockTest, AQuietPollLoopSkipsAheadToTheSameTimeInWholeRounds) {
    const struct {
        const char* name;
        PollLoop loop;
        bool skips;
    } cases[] = {
        {"one site", {1}, true},
        {"three sites", {3}, true},
        {"seven sites: rounds would not be whole", {7}, false},
        {"a state that changes at every poll", {2, true}, false},
        {"a loop that reads the clock", {2, false, true}, false},
    };
    for (const auto& c : cases) {
        const auto [plainAt, plainPolls] = runUntilAction(c.loop, false);
        const auto [skippedAt, skippedPolls] = runUntilAction(c.loop, true);
        EXPECT_EQ(skippedAt, plainAt) << c.name;
        EXPECT_EQ((plainPolls - skippedPolls) % static_cast<std::int64_t>(VirtualClock::kSkipRound), 0) << c.name;
        if (c.skips)
            EXPECT_LT(skippedPolls, 4 * static_cast<std::int64_t>(VirtualClock::kSkipRound)) << c.name;
        else
            EXPECT_EQ(skippedPolls, plainPolls) << c.name;
    }
}

// A clock whose sleeps wake a fixed time late, as a loaded machine's do.
class LateClock final : public Clock {
public:
    explicit LateClock(std::int64_t lateUs) : late_(lateUs) {}
    std::int64_t nowUs() override { return now_; }
    void sleepUntilUs(std::int64_t deadline) override { now_ = std::max(now_, deadline + late_); }
    void preciseUntilUs(std::int64_t deadline) override { now_ = std::max(now_, deadline); }
    void work(std::int64_t us) { now_ += us; }

private:
    std::int64_t now_ = 0;
    std::int64_t late_;
};

TEST(DelayTest, AnIdleLoopKeepsItsPeriodDespiteLateWakeUps) {
    LateClock late(80);
    setClock(&late);
    delay(1);
    const std::int64_t start = late.nowUs();
    for (int i = 0; i < 1000; ++i) {
        late.work(10);  // the poll between two waits
        delay(1);
    }
    // The loop's own work adds to each period; the wake-ups' lateness does not.
    EXPECT_EQ(late.nowUs() - start, 1000 * 1010);
    setClock(nullptr);
}

// Sleeps that wake a little late, and now and then milliseconds late, as a busy virtual
// machine's do.
class SometimesVeryLateClock final : public Clock {
public:
    std::int64_t nowUs() override { return now_; }
    void sleepUntilUs(std::int64_t deadline) override { now_ = std::max(now_, deadline + (++sleeps_ % 50 ? 60 : 3000)); }
    void preciseUntilUs(std::int64_t deadline) override { now_ = std::max(now_, deadline); }

private:
    std::int64_t now_ = 0;
    int sleeps_ = 0;
};

TEST(DelayTest, AnIdleLoopMakesUpForWakeUpsMillisecondsLate) {
    SometimesVeryLateClock late;
    setClock(&late);
    delay(1);
    const std::int64_t start = late.nowUs();
    for (int i = 0; i < 1000; ++i) delay(1);
    // Twenty wake-ups came 3 ms late; all of it is made up but what the last one owes.
    EXPECT_LE(late.nowUs() - start, 1000 * 1000 + 3000);
    setClock(nullptr);
}

TEST(DelayTest, AWaitAfterAPauseIsNotShortened) {
    LateClock late(300);
    setClock(&late);
    delay(1);
    late.work(5000);  // the program did something else for a while
    const std::int64_t start = late.nowUs();
    delay(2);
    EXPECT_EQ(late.nowUs() - start, 2300);
    setClock(nullptr);
}

TEST(RealClockTest, WaitsReturnAtOrAfterTheirDeadline) {
    RealClock rc;
    setClock(&rc);
    const std::int64_t start = nowUs();
    delay(2);
    EXPECT_GE(nowUs() - start, 2000);
    const std::int64_t deadline = nowUs() + 500;
    rc.preciseUntilUs(deadline);
    EXPECT_GE(rc.nowUs(), deadline);
    setClock(nullptr);
}

// The program's time on a fresh real clock against the wall clock since it was made, to
// within kReadingUs (two clocks read one after the other, in whole microseconds).
constexpr std::int64_t kReadingUs = 3;
class AheadOfWall {
public:
    explicit AheadOfWall(RealClock& rc) : start_(rc.nowUs()) {}
    // The program's time first: a slow machine between the two reads makes it look behind,
    // never ahead.
    std::int64_t now() const {
        const std::int64_t program = nowUs();
        const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0_);
        return program - start_ - wall.count();
    }

private:
    std::chrono::steady_clock::time_point t0_ = std::chrono::steady_clock::now();
    std::int64_t start_;
};

long threadWakes() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

TEST(RealClockTest, AnIdleLoopRunsAheadAtMostAFrameAndWakesOnceAFrame) {
    RealClock rc;
    setClock(&rc);
    const AheadOfWall ahead(rc);
    const std::int64_t start = nowUs();
    const long wakes = threadWakes();
    std::int64_t mostAhead = 0;
    for (int i = 0; i < 300; ++i) {
        delay(1);
        rc.chargePoll({});
        mostAhead = std::max(mostAhead, ahead.now());
    }
    EXPECT_GE(nowUs() - start, 300'000) << "each delay lasts its millisecond in the program's time";
    EXPECT_LE(mostAhead, RealClock::kLeadUs + kReadingUs);
    EXPECT_GE(ahead.now(), -20'000) << "nor does the loop fall behind";
    EXPECT_LT(threadWakes() - wakes, 60) << "300 ms of delay(1) sleep about once a frame";
    setClock(nullptr);
}

TEST(RealClockTest, APollLoopRestsOnceARoundUnlessItWaitsOrSomethingChanges) {
    const struct {
        const char* name;
        int sites;  // polls a round
        bool waitBetween;
        bool stateChanges;
        std::int64_t atLeastUs, atMostUs;  // what 60 polls take
    } cases[] = {
        {"a loop of one poll", 1, false, false, 59 * RealClock::kPollRestUs, 200'000},
        {"a loop of three polls", 3, false, false, 19 * RealClock::kPollRestUs, 45'000},
        {"input that keeps changing", 1, false, true, 0, 20'000},
        {"a loop of delay(1) and three polls", 3, true, false, 20'000, 45'000},
    };
    for (const auto& c : cases) {
        RealClock rc;
        setClock(&rc);
        const std::int64_t start = nowUs();
        for (std::uint64_t i = 0; i < 60; ++i) {
            if (c.waitBetween && i % c.sites == 0) delay(1);
            rc.chargePoll({i % c.sites, c.stateChanges ? i : 0});
        }
        EXPECT_GE(nowUs() - start, c.atLeastUs) << c.name;
        EXPECT_LE(nowUs() - start, c.atMostUs) << c.name;
        setClock(nullptr);
    }
}

TEST(RealClockTest, OnTheWallClockTheLeadIsSleptOffAndWaitsEndOnTheWallClock) {
    RealClock rc;
    setClock(&rc);
    const AheadOfWall ahead(rc);
    delay(10);  // ahead by about 10 ms
    {
        const std::int64_t before = nowUs();
        OnWallClock wallClock;
        EXPECT_GE(nowUs(), before);
        EXPECT_LE(ahead.now(), kReadingUs);
        delay(5);
        EXPECT_LE(ahead.now(), kReadingUs);
        rc.preciseUntilUs(nowUs() + 500);
        EXPECT_LE(ahead.now(), kReadingUs);
    }
    delay(5);
    EXPECT_GT(ahead.now(), 0) << "after the scope the program runs ahead again";
    setClock(nullptr);
}

// Runs a delay(1) loop until the program's time is nearly a frame ahead of the wall clock, so
// that a delay(2) next sleeps.
void runAheadAFrame(const AheadOfWall& ahead) {
    while (ahead.now() < RealClock::kLeadUs - 1000) delay(1);
}

std::int64_t wallUsOf(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
}

TEST(RealClockTest, InputEndsAWaitOnceItsDeadlineIsWithinTheLeadAtTheSameProgramTime) {
    RealClock rc;
    setClock(&rc);
    const AheadOfWall ahead(rc);
    rc.chargePoll({});
    runAheadAFrame(ahead);
    std::int64_t start = nowUs();
    rc.inputArrived();  // after the last poll: the next sleep ends at once
    // delay(2) a frame ahead sleeps for most of a frame, even when it is shortened by what it
    // makes up for late ones before it (up to half a millisecond, see delay).
    constexpr std::int64_t kMadeUpUs = 500;
    EXPECT_LT(wallUsOf([] { delay(2); }), RealClock::kLeadUs / 2) << "a frame's sleep ends for input";
    EXPECT_GE(nowUs() - start, 2000 - kMadeUpUs) << "the delay lasts its milliseconds in the program's time";

    runAheadAFrame(ahead);
    EXPECT_GE(wallUsOf([] { delay(2); }), RealClock::kLeadUs / 2) << "the input has had its wake: this sleep is whole";

    rc.inputArrived();
    rc.chargePoll({});
    runAheadAFrame(ahead);
    EXPECT_GE(wallUsOf([] { delay(2); }), RealClock::kLeadUs / 2) << "a poll since the input: this sleep is whole";

    // A long wait is cut to the lead only, from another thread while it sleeps.
    start = nowUs();
    std::thread host([&rc] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        rc.inputArrived();
    });
    const std::int64_t waited = wallUsOf([] { delay(200); });
    host.join();
    EXPECT_GE(waited, 200'000 - RealClock::kLeadUs - 2 * RealClock::kLeadUs);
    EXPECT_GE(nowUs() - start, 200'000 - kMadeUpUs);
    setClock(nullptr);
}

TEST(RealClockTest, OnTheWallClockInputCutsNoWaitShort) {
    RealClock rc;
    setClock(&rc);
    OnWallClock wallClock;
    rc.inputArrived();
    EXPECT_GE(wallUsOf([] { delay(30); }), 30'000 - kReadingUs);
    setClock(nullptr);
}

}  // namespace
}  // namespace korvan
