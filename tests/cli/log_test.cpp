/*
 * Runs the `log` command on a known audit log and checks which records it prints, in what form and
 * with what status. Two table-driven suites paste a row's filter text into the command line:
 * LogFilter compares the pids printed, LogRefuses the first error line. The LogTest cases cover
 * what a table cannot: output fed back in as input, a record made by a real `send`, and names from
 * a settings file.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "audit_log_fixture.h"

namespace korvan {
namespace {

// The pids of the records printed: which records matched.
std::string pids(const std::string& out)
{
    std::string found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Needs a " pid=" field in the line. The marker is five characters long, so the number
        // starts at `at + 5` and runs to the next space: " pid=42 outcome=" gives "42".
        const std::size_t at = line.find(" pid=");
        found += (found.empty() ? "" : " ") + line.substr(at + 5, line.find(' ', at + 5) - at - 5);
    }
    return found;
}

// One row of the table. `filters` becomes part of a command line, so values with spaces carry
// their own quotes; `pids` is the expected result in log order, empty when nothing matches.
struct Filtering {
    const char* name;
    const char* filters;
    const char* pids;
};

// GoogleTest calls this to show a row in its messages; without it the struct would appear as raw
// bytes.
void PrintTo(const Filtering& c, std::ostream* os) { *os << c.name; }

class LogFilter : public AuditLogRun, public ::testing::WithParamInterface<Filtering> {};

TEST_P(LogFilter, PrintsTheMatchingRecordsInTheirOrder)
{
    writeLog(kMixedLog);
    const Outcome log = korvanUtc(std::string("log ") + GetParam().filters);
    // A filter that matches nothing is still a success: DeviceNeverSent expects status 0 and no
    // pids.
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(pids(log.out), GetParam().pids) << log.out;
}

// 07:02+01:00 is the same instant as 06:02Z, so both rows expect the same pids. Record 43 is
// missing from --since 06:02 and from --until 06:01, which places it in the minute between.
// "group" alone selects every group, but "group pump" must not match "group pumps".
INSTANTIATE_TEST_SUITE_P(
    Filters, LogFilter,
    ::testing::Values(
        Filtering{"Everything", "", "0 42 43 44 45 46 47"},  // the earlier version's record has pid 0
        Filtering{"Device", "--device 7", "0 42"},
        Filtering{"NegativeDevice", "--device -2", "45"},
        Filtering{"DeviceNeverSent", "--device 8", ""},
        Filtering{"Origin", "--origin panel", "0 46 47"},
        Filtering{"OriginOfTwoWords", "--origin 'command line'", "43"},
        Filtering{"EveryGroup", "--origin group", "42 45"},
        Filtering{"OneGroup", "--origin 'group pumps'", "42 45"},
        Filtering{"OtherGroup", "--origin 'group pump'", ""},
        Filtering{"SinceUtc", "--since 2026-12-22T06:02Z", "44 45 46 47"},
        Filtering{"SinceWithAnOffset", "--since 2026-12-22T07:02+01:00", "44 45 46 47"},
        Filtering{"SinceLocalDay", "--since 2026-12-22", "42 43 44 45 46 47"},
        Filtering{"UntilIsExclusive", "--until 2026-12-22T06:01:00Z", "0 42"},
        Filtering{"Together", "--device 12 --since 2026-12-22T06:04:30Z --origin panel", "47"},
        Filtering{"FarFuture", "--since 2099-01-01", ""}),
    [](const auto& info) { return std::string(info.param.name); });

using LogTest = AuditLogRun;

TEST_F(LogTest, PrintsAnAuditLogThatReadsBackTheSame)
{
    writeLog(kMixedLog);
    const Outcome log = korvan("log");
    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_NE(log.out.find("2026-12-21T23:59:01.123Z device=7 command=on origin=\"panel\" backend=\"\" user=\"\" pid=0 "
                           "outcome=\"sent\"\n"),
              std::string::npos)
        << "an earlier version's record in today's form\n"
        << log.out;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next command reads it.
    std::ofstream(path("printed.log")) << log.out;
    const Outcome again = korvan("log --audit-log - <printed.log");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");
    // Printing is a fixed point: a record already in today's form comes out unchanged.
    EXPECT_EQ(again.out, log.out);
}

TEST_F(LogTest, ATimeAgoFindsWhatWasJustSent)
{
    // The only record in this log is seconds old, so --since 10m includes it and --until 10m,
    // which ends ten minutes ago, prints nothing.
    ASSERT_EQ(korvan("send 4 off --port none --virtual-clock --quiet").status, 0);
    const Outcome recent = korvan("log --since 10m --device 4");
    EXPECT_EQ(recent.status, 0) << recent.err;
    EXPECT_NE(recent.out.find(" device=4 command=off origin=\"command line\""), std::string::npos) << recent.out;
    EXPECT_EQ(korvan("log --until 10m").out, "");
}

// A device [devices] names is found by its name, and its records carry it as one more field,
// which a reader of the printed log skips.
TEST_F(LogTest, NamesDevicesBesideTheirNumbers)
{
    writeLog(kMixedLog);
    std::filesystem::create_directories(path("config/korvan"));
    // Once C++ has read its escapes the file holds 7 = "Pump \"1\"", so the name itself contains
    // quotes.
    writeSettings("config/korvan/korvan.toml", "[devices]\n7 = \"Pump \\\"1\\\"\"\n");
    // The lower-case p still finds "Pump": case does not matter in a device name.
    const Outcome log = korvan("log --device 'pump \"1\"'");
    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(pids(log.out), "0 42");
    EXPECT_NE(log.out.find(" outcome=\"sent\" name=\"Pump \\\"1\\\"\"\n"), std::string::npos) << log.out;
    const Outcome all = korvan("log");
    // The search text ends in a newline right after the outcome, so it is found at the first
    // "device=3 " only if no name field follows.
    EXPECT_EQ(all.out.find("device=3 command=on origin=\"command line\" backend=\"sim\" user=\"op\" pid=43 "
                           "outcome=\"simulated\"\n"),
              all.out.find("device=3 ")) << "no name field for a device without a name: " << all.out;
    std::ofstream(path("printed.log")) << log.out;
    const Outcome again = korvan("log --audit-log - <printed.log");
    EXPECT_EQ(again.err, "");
    // Had the reader kept the name field as well as adding it from the settings, the second output
    // would differ.
    EXPECT_EQ(again.out, log.out);

    const Outcome unknown = korvan("log --device Pmup");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("the nearest is \"Pump \\\"1\\\"\" (7)"), std::string::npos) << unknown.err;
}

// `message` is a std::string, unlike the other fields, because notATime() builds some of the texts
// at run time.
struct BadFilter {
    const char* name;
    const char* filters;
    std::string message;
};

void PrintTo(const BadFilter& c, std::ostream* os) { *os << c.name; }

class LogRefuses : public AuditLogRun, public ::testing::WithParamInterface<BadFilter> {};

TEST_P(LogRefuses, ABadFilterWithStatus2)
{
    writeLog(kMixedLog);
    const Outcome log = korvan(std::string("log ") + GetParam().filters);
    EXPECT_EQ(log.status, 2);
    EXPECT_EQ(log.out, "");
    // Only the first line is compared, so more help may follow it.
    EXPECT_EQ(log.err.substr(0, log.err.find('\n')), GetParam().message);
}

std::string notATime(const std::string& option, const std::string& value)
{
    return "korvan log: " + option + ": \"" + value +
           "\" is not a time: give a date and time (2026-12-22, 2026-12-22T06:30, with Z or +01:00 for another zone "
           "than local time), a time ago (30m, 2h, 3d, 1w), today or yesterday";
}

// A word is looked up as a name and a number is checked for range, hence two messages for
// --device; 32768 is one past the largest. February 2026 has 28 days, 24:00 is not accepted as an
// hour, and text left over after a valid date spoils the whole value.
INSTANTIATE_TEST_SUITE_P(
    Filters, LogRefuses,
    ::testing::Values(
        BadFilter{"DeviceNotANumber", "--device seven",
                  "korvan log: --device: \"seven\" is not a device: give a whole number from -32768 to 32767 (no "
                  "device has a name: [devices] in the settings gives them names)"},
        BadFilter{"DeviceTooLarge", "--device 32768",
                  "korvan log: --device: \"32768\" is not a device number (a whole number from -32768 to 32767)"},
        BadFilter{"UnknownUnit", "--since 2q", notATime("--since", "2q")},
        BadFilter{"NoSuchDay", "--since 2026-02-30", notATime("--since", "2026-02-30")},
        BadFilter{"NoSuchHour", "--since 2026-12-22T24:00", notATime("--since", "2026-12-22T24:00")},
        BadFilter{"TrailingWords", "--until '2026-12-22 noon'", notATime("--until", "2026-12-22 noon")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
