/*
 * Checks the writing side of the audit log: records appended as single lines that parse back to
 * equal records, recovery after a torn line, the default path, and behaviour when the log cannot
 * be written. In the failure cases a command must still go out and the complaint must appear on
 * stderr once. The fixture supplies a state directory of the test's own, on which the expected
 * paths are built.
 */
#include "store/AuditLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "sending/protocol_fixture.h"

namespace korvan {
namespace {

using AuditLogTest = ProtocolTest;

TEST_F(AuditLogTest, OneRecordALineThatReadsBack)
{
    AuditLog log(stateHome_ + "/korvan/commands.log");
    const AuditRecord first = auditRecordNow(7, true, "panel", "ieee1284:parport0", "sent");
    // Line breaks in the origin and the outcome must not break the record apart: two records have
    // to give exactly two lines, and parsing has to restore the breaks.
    const AuditRecord second = auditRecordNow(12, false, "group lab\nfake line", "sim", "failed: cannot write\nthe trace");
    log.append(first);
    log.append(second);
    const auto lines = auditLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(parseAuditRecord(lines[0]), first);
    EXPECT_EQ(parseAuditRecord(lines[1]), second);
    EXPECT_EQ(first.pid, static_cast<long>(getpid()));
    EXPECT_FALSE(first.user.empty());
    EXPECT_NE(lines[0].find(" backend=\"ieee1284:parport0\" user=\"" + first.user + "\" pid="), std::string::npos)
        << lines[0];
}

TEST_F(AuditLogTest, ARecordCutShortBeforeIsEndedSoTheNextStartsALineOfItsOwn)
{
    const std::string path = stateHome_ + "/korvan/commands.log";
    AuditLog log(path);
    const AuditRecord first = auditRecordNow(7, true, "panel", "sim", "simulated");
    log.append(first);
    {
        std::ofstream cut(path, std::ios::app);
        // Forty bytes without a line break, as an interrupted write would leave them. The block
        // closes the stream, so they are in the file before the next append.
        cut << formatAuditRecord(auditRecordNow(8, true, "panel", "sim", "simulated")).substr(0, 40);
    }
    const AuditRecord third = auditRecordNow(9, false, "panel", "sim", "simulated");
    log.append(third);
    const auto lines = auditLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(parseAuditRecord(lines[0]), first);
    // The fragment keeps a line to itself and is unreadable; without a line break put before the
    // third record, that record would be joined to it and lost.
    EXPECT_EQ(parseAuditRecord(lines[1]), std::nullopt);
    EXPECT_EQ(parseAuditRecord(lines[2]), third);
}

TEST_F(AuditLogTest, TheDefaultPathFollowsXdgStateHome)
{
    EXPECT_EQ(AuditLog::defaultPath(), stateHome_ + "/korvan/commands.log");
    // Without XDG_STATE_HOME the path falls back to .local/state under HOME.
    unsetenv("XDG_STATE_HOME");
    setenv("HOME", "/home/op", 1);
    EXPECT_EQ(AuditLog::defaultPath(), "/home/op/.local/state/korvan/commands.log");
}

TEST_F(AuditLogTest, AnUnwritableLogIsReportedOnceAndStopsNothing)
{
    // A regular file where a directory is needed makes creating the log fail for every user, root
    // included, which missing permissions would not.
    const std::string blocker = stateHome_ + "/file";
    std::ofstream(blocker) << "not a directory";
    setenv("XDG_STATE_HOME", blocker.c_str(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(sendAll(Command::On, "all").delivered());
    const std::string err = ::testing::internal::GetCapturedStderr();
    // 80 + 200 = 280 writes: the whole sequence reached the port in spite of the log.
    EXPECT_EQ(port_.writes.size(), 20u * 4 + 100u * 2);
    EXPECT_NE(err.find("korvan: cannot write the audit log " + blocker + "/korvan/commands.log"), std::string::npos)
        << err;
    // The first and the last occurrence are the same, so there is only one; the check above has
    // made sure that there is one at all.
    EXPECT_EQ(err.find("audit log"), err.rfind("audit log")) << "reported once: " << err;
}

// Something else in the log's place is never written to, never blocks the sender, and is
// named once.
struct NotAFile {
    const char* name;
    const char* kind;
    // A plain function pointer, so the lambdas in the table cannot capture and get both paths as
    // arguments.
    void (*make)(const std::string& path, const std::string& dir);
};

void PrintTo(const NotAFile& c, std::ostream* os) { *os << c.name; }

class AuditLogInPlace : public AuditLogTest, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(AuditLogInPlace, IsReportedOnceAndLeftAlone)
{
    const std::string dir = stateHome_ + "/korvan";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/commands.log";
    std::ofstream(dir + "/target") << "not the log\n";
    GetParam().make(path, dir);
    AuditLog log(path);
    ::testing::internal::CaptureStderr();
    log.append(auditRecordNow(7, true, "panel", "sim", "simulated"));
    // The second append meets the same obstacle. The exact comparison below fails if it adds
    // another message.
    log.append(auditRecordNow(8, true, "panel", "sim", "simulated"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "korvan: cannot write the audit log " + path + ": it is " + GetParam().kind +
                       ", not a regular file\n");
    std::ifstream target(dir + "/target");
    std::string text;
    std::getline(target, text);
    EXPECT_EQ(text, "not the log") << "the link's target is untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Audit, AuditLogInPlace,
    ::testing::Values(NotAFile{"Fifo", "a FIFO", [](const std::string& path, const std::string&) {
                          // Opening a FIFO for writing normally waits for a reader, and there is
                          // none here, so a writer that simply opened the path would hang the
                          // test.
                          ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                      }},
                      NotAFile{"Directory", "a directory",
                               [](const std::string& path, const std::string&) {
                                   std::filesystem::create_directory(path);
                               }},
                      NotAFile{"SymbolicLink", "a symbolic link",
                               [](const std::string& path, const std::string& dir) {
                                   std::filesystem::create_symlink(dir + "/target", path);
                               }},
                      NotAFile{"LinkToADevice", "a symbolic link",
                               [](const std::string& path, const std::string&) {
                                   // The link itself is judged, not what it leads to. Writing
                                   // through it would succeed and silently lose the records.
                                   std::filesystem::create_symlink("/dev/null", path);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
