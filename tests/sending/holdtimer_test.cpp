/*
 * Checks how HoldTimer ends a hold on time when sleeps wake late. A fake clock plays back chosen
 * latenesses and notes each wait, so the tests see both when a hold ended and how it waited. On
 * the real clock the timer sleeps to a margin before the deadline and spins the rest, learning
 * that margin from recent wake-ups; otherwise it uses the clock's own waits.
 */
#include "sending/HoldTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace korvan {
namespace {

// A clock whose sleeps wake the next of `lateness` microseconds after the time asked for
// (the last one again once they run out), and whose every reading moves it on by a
// microsecond, as a thread spinning on the real clock sees it.
class LateClock final : public Clock {
public:
    explicit LateClock(std::vector<std::int64_t> lateness) : lateness_(std::move(lateness)) {}
    std::int64_t nowUs() override { return now_++; }
    void sleepUntilUs(std::int64_t deadline) override
    {
        sleeps.push_back(deadline);
        // The sleep just noted is already counted, hence the - 1; past the end of the list its
        // last entry is used again. The list must not be empty.
        const std::size_t n = std::min(sleeps.size(), lateness_.size()) - 1;
        // Time never runs backwards, even for a deadline already past.
        now_ = std::max(now_, deadline + lateness_[n]);
    }
    void preciseUntilUs(std::int64_t deadline) override
    {
        precise.push_back(deadline);
        now_ = std::max(now_, deadline);
    }
    std::int64_t at() const { return now_; }

    std::vector<std::int64_t> sleeps;
    std::vector<std::int64_t> precise;

private:
    std::vector<std::int64_t> lateness_;
    std::int64_t now_ = 0;
};

// 1 ms holds one after the other, each from where the one before returned.
void countSteps(HoldTimer& holds, LateClock& clock, int n)
{
    for (int i = 0; i < n; ++i)
        holds.hold(clock.at(), 1000);
}

TEST(HoldTimer, SleepsToTheDeadlineLessTheMarginThenSpinsToItExactly)
{
    LateClock clock({60});
    HoldTimer holds(clock, true);
    const std::int64_t margin = holds.marginUs();
    EXPECT_EQ(margin, HoldTimer::kStartLatenessUs + HoldTimer::kPadUs);
    // The deadline is 5000 + 50000 = 55000, counted from the start passed in and not from the
    // clock, which still stands at 0.
    holds.hold(5000, 50000);
    ASSERT_EQ(clock.sleeps, std::vector<std::int64_t>{55000 - margin});
    EXPECT_EQ(clock.at(), 55001) << "the first reading at the deadline ends the spin";
    EXPECT_TRUE(clock.precise.empty());
}

TEST(HoldTimer, AWakeUpLaterThanTheMarginEndsTheHoldAtOnceNeverEarly)
{
    LateClock clock({900});
    HoldTimer holds(clock, true);
    holds.hold(0, 1000);
    // The sleep aims at 1000 - 200 = 800 and wakes at 1700, already 700 us past the deadline, so
    // nothing is left to spin.
    const std::int64_t woke = 1000 - HoldTimer::kStartLatenessUs - HoldTimer::kPadUs + 900;
    EXPECT_GE(clock.at(), woke);
    EXPECT_LE(clock.at(), woke + 2) << "no more than the readings after the wake-up";
    EXPECT_EQ(holds.marginUs(), HoldTimer::kCeilingUs) << "900 us late, and the margin at most the ceiling";
}

struct Learning {
    const char* name;
    std::vector<std::int64_t> lateness;  // of the wake-ups in turn, the last one repeated
    int holds;
    std::int64_t marginUs;  // after those holds
};

// GoogleTest finds this by argument type and prints the name instead of the struct's bytes.
void PrintTo(const Learning& c, std::ostream* os) { *os << c.name; }

class MarginLearning : public ::testing::TestWithParam<Learning> {};

TEST_P(MarginLearning, FollowsTheLatestOfTheRecentWakeUps)
{
    LateClock clock(GetParam().lateness);
    HoldTimer holds(clock, true);
    countSteps(holds, clock, GetParam().holds);
    EXPECT_EQ(holds.marginUs(), GetParam().marginUs);
    // A margin as long as the 1000 us hold would leave no time to sleep, and then no wake-ups to
    // learn from.
    EXPECT_EQ(clock.sleeps.size(), static_cast<std::size_t>(GetParam().holds)) << "every hold sleeps";
}

std::vector<std::int64_t> onTimeThen(int n, std::vector<std::int64_t> rest)
{
    std::vector<std::int64_t> lateness(static_cast<std::size_t>(n), 0);
    lateness.insert(lateness.end(), rest.begin(), rest.end());
    return lateness;
}

constexpr int kWindow = HoldTimer::kWindow;

// The margin is the latest wake-up in the window plus 25, kept between floor and ceiling: 40 gives
// 65, 120 gives 145. The 120 comes at wake-up kWindow + 1, so it still counts after 2 * kWindow
// holds and is gone one hold later. The 0 after it matters, because the last entry repeats.
INSTANTIATE_TEST_SUITE_P(
    HoldTimer, MarginLearning,
    ::testing::Values(
        Learning{"TheStartLatenessCountsUntilAWindowOfWakeUpsIsSeen", {0}, kWindow - 1, 200},
        Learning{"OnTimeWakeUpsBringItDownToTheFloor", {0}, kWindow, HoldTimer::kFloorUs},
        Learning{"AGoodMachineSpinsItsPadAboveTheFloor", onTimeThen(kWindow, {40, 0}), kWindow + 1, 65},
        Learning{"ALateWakeUpCountsForAWindowOfWakeUps", onTimeThen(kWindow, {120, 0}), 2 * kWindow, 145},
        Learning{"ThenItIsForgotten", onTimeThen(kWindow, {120, 0}), 2 * kWindow + 1, HoldTimer::kFloorUs},
        Learning{"PoorTimersSpinLonger", {300}, 3 * kWindow, 325},
        Learning{"NoLongerThanTheCeilingSoEveryHoldStillSleeps", {5000, 0}, kWindow - 1, HoldTimer::kCeilingUs}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HoldTimer, OnAnyOtherClockTheClocksOwnWaitsAsBefore)
{
    LateClock clock({3000});
    HoldTimer holds(clock, false);
    holds.hold(1000, 50000);
    holds.hold(51000, 1000);
    // Only the 50 ms hold sleeps; the 1 ms one goes straight to the precise wait. The 3000 us
    // lateness teaches nothing here.
    EXPECT_EQ(clock.sleeps, std::vector<std::int64_t>{51000 - HoldTimer::kSpinTailUs});
    EXPECT_EQ(clock.precise, (std::vector<std::int64_t>{51000, 52000}));
}

}  // namespace
}  // namespace korvan
