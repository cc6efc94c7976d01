/*
 * Checks that an audit record formatted as one text line reads back unchanged, and that text which
 * is no record gives nullopt. sample() supplies the record whose full line is spelled out once,
 * and several later tests build their input from it or compare against it. Parsing is tried on the
 * key=value form and on an older sentence-like form; auditTime, which turns epoch milliseconds
 * into the time text, is tested separately.
 */
#include "store/AuditRecord.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

// The members are filled by position, so a new order in AuditRecord changes what these values mean
// here.
AuditRecord sample()
{
    return {"2026-12-22T06:27:49.123Z", 7, true, "group pumps", "ieee1284:parport0", "op", 4242, "sent"};
}

TEST(AuditRecordTest, TheLineHasEveryFieldInOrder)
{
    EXPECT_EQ(formatAuditRecord(sample()),
              "2026-12-22T06:27:49.123Z device=7 command=on origin=\"group pumps\" backend=\"ieee1284:parport0\" "
              "user=\"op\" pid=4242 outcome=\"sent\"");
}

TEST(AuditRecordTest, TextsWithQuotesControlsAndOtherBytesStayOneAsciiLineAndReadBack)
{
    AuditRecord record = sample();
    // Unescaped, the newline would let the rest of the origin pass for a second record, so it has
    // to appear as \x0a within the same line.
    record.origin = "mqtt a\"b\\c\nfake 2026-12-22T06:27:49.123Z line\x1b[2J\xc3\xa9";
    record.outcome = "failed: cannot write\tthe trace";
    record.on = false;
    record.device = -3;
    const std::string line = formatAuditRecord(record);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    for (const char c : line)
        EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << line;
    EXPECT_NE(line.find(R"(origin="mqtt a\"b\\c\x0afake)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"(\x1b[2J\xc3\xa9")"), std::string::npos) << line;
    EXPECT_EQ(parseAuditRecord(line), record);
    EXPECT_EQ(parseAuditRecord(line + "\n"), record);
}

TEST(AuditRecordTest, KeysInAnyOrderAndUnknownKeysAreRead)
{
    // The quoted value of the unknown key holds a blank: "x y" has to be skipped as one value, or
    // y" would be read as a key.
    const auto record = parseAuditRecord(
        "2026-12-22T06:27:49.123Z outcome=\"sent\" pid=4242 user=\"op\" device=7 later=\"x y\" command=on "
        "origin=\"group pumps\" backend=\"ieee1284:parport0\" flag=1");
    EXPECT_EQ(record, sample());
}

TEST(AuditRecordTest, EarlierVersionsRecordsAreRead)
{
    // The first closing parenthesis ends the origin, so "(x)" stays part of the outcome. This form
    // carries no backend or pid, which stay "" and 0.
    const auto record = parseAuditRecord("2026-12-21T23:59:02.456Z device 3 off (group lab) failed: cannot write (x)");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->time, "2026-12-21T23:59:02.456Z");
    EXPECT_EQ(record->device, 3);
    EXPECT_FALSE(record->on);
    EXPECT_EQ(record->origin, "group lab");
    EXPECT_EQ(record->outcome, "failed: cannot write (x)");
    EXPECT_EQ(record->backend, "");
    EXPECT_EQ(record->pid, 0);
}

TEST(AuditRecordTest, LinesThatAreNoRecordAreRefused)
{
    const std::string good = formatAuditRecord(sample());
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"time only", "2026-12-22T06:27:49.123Z"},
        {"bad time", "2026-12-22 06:27:49.123Z device=7 command=on origin=\"a\" backend=\"b\" user=\"c\" pid=1 outcome=\"sent\""},
        {"no outcome", good.substr(0, good.find(" outcome="))},
        {"device not a number", "2026-12-22T06:27:49.123Z device=x command=on origin=\"a\" backend=\"b\" user=\"c\" pid=1 outcome=\"sent\""},
        {"command not on/off", "2026-12-22T06:27:49.123Z device=7 command=up origin=\"a\" backend=\"b\" user=\"c\" pid=1 outcome=\"sent\""},
        {"unterminated quote", good.substr(0, good.size() - 1)},
        {"bad escape", "2026-12-22T06:27:49.123Z device=7 command=on origin=\"a\\q\" backend=\"b\" user=\"c\" pid=1 outcome=\"sent\""},
        {"junk after a quote", good + "x"},
        {"legacy without origin", "2026-12-21T23:59:02.456Z device 3 off sent"},
    };
    for (const auto& [name, line] : cases)
        EXPECT_EQ(parseAuditRecord(line), std::nullopt) << name;
}

TEST(AuditRecordTest, TimesAreUtcWithMilliseconds)
{
    EXPECT_EQ(auditTime(0), "1970-01-01T00:00:00.000Z");
    // 1797920869123 ms are 20809 whole days and 23269123 ms, which is 06:27:49.123.
    EXPECT_EQ(auditTime(1797920869123LL), "2026-12-22T06:27:49.123Z");
}

}  // namespace
}  // namespace korvan
