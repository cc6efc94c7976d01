#include "sending/TimingCheck.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvan {
namespace {

// The writes of a device frame with its command as the sender makes them: each write
// starts `us` after the start of the one before (the nominal width, plus the entry of
// `late` for that level) and takes `writeUs` from the clock reading before it to the one
// after it.
std::vector<TimedWrite> writes(int device, int command, std::int64_t writeUs = 0,
                               std::vector<std::pair<std::size_t, std::int64_t>> late = {})
{
    std::vector<std::pair<int, std::int64_t>> levels{{1, 50000}};
    for (int i = 0; i < device % 10; ++i)
        levels.insert(levels.end(), {{0, 1000}, {2, 1000}});
    for (int i = 0; i < device / 10; ++i)
        levels.insert(levels.end(), {{0, 1000}, {3, 1000}});
    levels.insert(levels.end(), {{0, 40000}, {command, 50000}, {0, 0}});
    for (const auto& [level, us] : late)
        levels[level].second += us;
    std::vector<TimedWrite> out;
    std::int64_t t = 7000;
    for (const auto& [value, us] : levels) {
        out.push_back({static_cast<std::uint8_t>(value), t, t + writeUs});
        t += us;
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<TimedWrite> writes;
    const char* fault;  // a part of the fault, or nullptr for none
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TimingCheck : public ::testing::TestWithParam<Case> {};

TEST_P(TimingCheck, JudgesEveryLevelWithinTheBoundsOfItsWrites)
{
    const Case& c = GetParam();
    const std::optional<std::string> fault = timingFault(c.writes, 23, true);
    if (!c.fault)
        EXPECT_EQ(fault, std::nullopt) << *fault;
    else
        EXPECT_NE(fault.value_or("").find(c.fault), std::string::npos) << fault.value_or("no fault");
}

INSTANTIATE_TEST_SUITE_P(
    Sender, TimingCheck,
    ::testing::Values(
        Case{"Nominal", writes(23, 4), nullptr},
        Case{"SlowWritesWithinTheWindows", writes(23, 4, 150), nullptr},
        Case{"LateWithinTheWindow", writes(23, 4, 0, {{5, 400}, {12, 4000}}), nullptr},
        // Level 7 is the gap before the first tens pulse.
        Case{"StretchedCountGap", writes(23, 4, 0, {{7, 1600}}), "count gap of 2600 us, accepted 800..1500 us"},
        Case{"StretchedTensPulse", writes(23, 4, 0, {{8, 700}}), "tens pulse of 1700 us"},
        Case{"StretchedStartPulse", writes(23, 4, 0, {{0, 6000}}), "start pulse of 56000 us"},
        Case{"StretchedCommandPulse", writes(23, 4, 0, {{12, 5001}}), "command pulse of 55001 us"},
        // Times read after each write (as a trace records them) show 1000 us everywhere, but
        // a change may have come up to 300 us before the clock said so: as much as 1300 us
        // or as little as 700 us.
        Case{"SlowWritesLeaveTheBoundsOutside", writes(23, 4, 300), "of 700 us, accepted 800..1500 us"},
        Case{"AnotherDevice", writes(22, 4), "would not take it for device 23 on"},
        Case{"TheOtherCommand", writes(23, 5), "would not take it for device 23 on"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
