/*
 * Checks how text becomes milliseconds since the Unix epoch. parseTime takes what a user may type,
 * relative to a given present, and recordTimeMs takes the single form used in records; both answer
 * nullopt for text they refuse.
 */
#include "cli/times.h"

#include <gtest/gtest.h>

namespace korvan::cli {
namespace {

// Passing a fixed present to parseTime keeps the relative cases independent of the real clock.
constexpr long long kNow = 1797920869123;  // 2026-12-22T06:27:49.123Z
constexpr long long kMinute = 60'000;

struct TimeCase {
    const char* name;
    const char* text;
    // nullopt means that the text must be refused.
    std::optional<long long> ms;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class TimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeText, IsReadAsThatInstantOrRefused)
{
    EXPECT_EQ(parseTime(GetParam().text, kNow), GetParam().ms) << GetParam().text;
}

// Each accepted date carries Z or an offset, so the machine's time zone cannot change a result. A
// time without seconds means the start of the minute: 06:27Z is 49.123 s before kNow. 2028 is a
// leap year and 2026 is not, hence the two 29 February cases.
INSTANTIATE_TEST_SUITE_P(
    Times, TimeText,
    ::testing::Values(
        TimeCase{"Now", "now", kNow},
        TimeCase{"SecondsAgo", "30s", kNow - 30'000},
        TimeCase{"MinutesAgo", "15m", kNow - 15 * kMinute},
        TimeCase{"HoursAgo", "2h", kNow - 120 * kMinute},
        TimeCase{"WeeksAgo", "1w", kNow - 7 * 24 * 60 * kMinute},
        TimeCase{"UtcToTheMillisecond", "2026-12-22T06:27:49.123Z", kNow},
        TimeCase{"UtcWithASpace", "2026-12-22 06:27Z", kNow - 49'123},
        TimeCase{"EastOfUtc", "2026-12-22T07:27:49.123+01:00", kNow},
        TimeCase{"WestOfUtc", "2026-12-22T01:27:49.123-0500", kNow},
        TimeCase{"LeapDay", "2028-02-29T00:00Z", 1835395200000},
        TimeCase{"NoSuchDay", "2026-02-29T00:00Z", std::nullopt},
        TimeCase{"NoSuchMonth", "2026-13-01", std::nullopt},
        TimeCase{"NoSuchMinute", "2026-12-22T06:60Z", std::nullopt},
        TimeCase{"NoUnit", "30", std::nullopt},
        TimeCase{"NegativeAmount", "-3d", std::nullopt},
        TimeCase{"ShortYear", "26-12-22", std::nullopt},
        TimeCase{"TrailingText", "2026-12-22Tnoon", std::nullopt},
        TimeCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordTime, TakesOnlyTheRecordsOwnForm)
{
    EXPECT_EQ(recordTimeMs("2026-12-22T06:27:49.123Z"), kNow);
    EXPECT_EQ(recordTimeMs("2026-12-22T06:27:49Z"), std::nullopt);
    // The same instant as kNow, and a form parseTime accepts, but refused here because of its
    // offset.
    EXPECT_EQ(recordTimeMs("2026-12-22T07:27:49.123+01:00"), std::nullopt);
}

}  // namespace
}  // namespace korvan::cli
