#include "platform/clock.h"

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
    vc.chargePoll();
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
            vc.chargePoll();
            delay(i % 3);
        }
        const std::int64_t t = nowUs();
        setClock(nullptr);
        return t;
    };
    EXPECT_EQ(run(), run());
    EXPECT_EQ(run(), 100 * 5 + 33 * 1000 + 33 * 2000);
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

}  // namespace
}  // namespace korvan
