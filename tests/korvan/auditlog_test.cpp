/*
 * Checks the audit log's line format, its default path and its behaviour when it cannot be
 * written, using the fixture's temporary state directory and recording port.
 */
#include "korvan/AuditLog.h"

#include <gtest/gtest.h>

#include <regex>

#include "protocol_fixture.h"

namespace korvan {
namespace {

using AuditLogTest = ProtocolTest;

TEST_F(AuditLogTest, OneLinePerCommandWithTimeDeviceCommandOriginAndOutcome)
{
    AuditLog log(stateHome_ + "/korvan/commands.log");
    log.record(7, true, "panel", std::nullopt);
    // Line breaks in the origin and the error must come out as question marks, or one command
    // would fill several log lines.
    log.record(12, false, "group lab\nfake line", PortError{"cannot write\nthe trace"});
    const auto lines = auditLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::regex time(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )");
    EXPECT_TRUE(std::regex_search(lines[0], time)) << lines[0];
    // The timestamp takes 24 characters and its space one, so the fixed text starts at 25.
    EXPECT_EQ(lines[0].substr(25), "device 7 on (panel) sent");
    EXPECT_EQ(lines[1].substr(25), "device 12 off (group lab?fake line) failed: cannot write?the trace");
}

TEST_F(AuditLogTest, TheDefaultPathFollowsXdgStateHome)
{
    EXPECT_EQ(AuditLog::defaultPath(), stateHome_ + "/korvan/commands.log");
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", "/home/op", 1);
    EXPECT_EQ(AuditLog::defaultPath(), "/home/op/.local/state/korvan/commands.log");
}

TEST_F(AuditLogTest, AnUnwritableLogIsReportedOnceAndStopsNothing)
{
    const std::string blocker = stateHome_ + "/file";
    std::ofstream(blocker) << "not a directory";
    // A regular file stands where a directory is needed, so the log's directory cannot be created
    // below it.
    setenv("XDG_STATE_HOME", blocker.c_str(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(sendAll(Command::On, "all"), std::nullopt);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(port_.writes.size(), 20u * 4 + 100u * 2);
    EXPECT_NE(err.find("korvan: cannot write the audit log " + blocker + "/korvan/commands.log"), std::string::npos)
        << err;
    // First and last match coincide only if the phrase occurs once; the check above rules out that
    // it is absent.
    EXPECT_EQ(err.find("audit log"), err.rfind("audit log")) << "reported once: " << err;
}

}  // namespace
}  // namespace korvan
