/*
 * Feeds AuditLogReader through a pipe and checks that next() returns the readable records in order
 * whatever the size of the reads, while damaged lines are counted and the number of the first one
 * is kept. After the last record the caller has to ask error() to tell a failed read from the end
 * of the log.
 */
#include "store/AuditLogReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvan {
namespace {

// Even device numbers are on and odd ones off, so neighbouring records differ in more than the
// number.
AuditRecord record(int device, const std::string& outcome = "sent")
{
    return {"2026-12-22T06:27:49.123Z", device, device % 2 == 0, "group pumps", "ieee1284:parport0", "op", 4242, outcome};
}

// Everything the reader gives for `text`, written into a pipe in pieces of `piece` bytes.
struct ReadBack {
    std::vector<AuditRecord> records;
    std::size_t unreadable;
    std::size_t firstUnreadable;
};

ReadBack readBack(const std::string& text, std::size_t piece = 4096)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // A pipe holds a limited amount, and a write to a full one waits for a reader. Writing from a
    // thread of its own lets texts larger than that pass; closing the descriptor then gives the
    // reader its end of input.
    std::thread writer([&text, piece, fd = fds[1]] {
        for (std::size_t at = 0; at < text.size(); at += piece)
            if (::write(fd, text.data() + at, std::min(piece, text.size() - at)) < 0)
                break;
        ::close(fd);
    });
    AuditLogReader reader(fds[0]);
    ReadBack back{{}, 0, 0};
    while (auto r = reader.next())
        back.records.push_back(*r);
    // Joined before the read end is closed, since writing to a pipe that nobody can read raises
    // SIGPIPE.
    writer.join();
    ::close(fds[0]);
    EXPECT_FALSE(reader.error());
    back.unreadable = reader.unreadableLines();
    back.firstUnreadable = reader.firstUnreadableLine();
    return back;
}

TEST(AuditLogReaderTest, ReadsEveryRecordAcrossReadsOfAnySize)
{
    std::string text;
    std::vector<AuditRecord> written;
    for (int device = 0; device < 3000; ++device) {
        written.push_back(record(device));
        text += formatAuditRecord(written.back()) + "\n";
    }
    // One byte at a time splits each record at every position; the last size offers the whole text
    // in one write.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{65536}, text.size()}) {
        const ReadBack back = readBack(text, piece);
        EXPECT_EQ(back.records, written) << "pieces of " << piece;
        EXPECT_EQ(back.unreadable, 0u);
    }
}

TEST(AuditLogReaderTest, SkipsWhatIsNotARecordAndCountsIt)
{
    // 196625 bytes without a line break, to show that a very long line is skipped as one line and
    // the next record is still found.
    const std::string longLine(3 * 65536 + 17, 'x');
    const std::string text = formatAuditRecord(record(1)) + "\n" +
                             "2026-12-21T23:59:01.123Z device 7 on (panel) sent\n" +  // an earlier version's record
                             "damage\n" + longLine + "\n" +
                             formatAuditRecord(record(40000)) + "\n" +  // no sender takes that number
                             "\n" + formatAuditRecord(record(-3, "skipped: negative device number")) + "\n" +
                             formatAuditRecord(record(2)).substr(0, 60) + "\n" +  // cut short
                             formatAuditRecord(record(4));                          // no line break at the end
    const ReadBack back = readBack(text);
    ASSERT_EQ(back.records.size(), 4u);
    EXPECT_EQ(back.records[0], record(1));
    // The older form has no backend, user or process id, so only fields it contains are compared.
    EXPECT_EQ(back.records[1].device, 7);
    EXPECT_EQ(back.records[1].origin, "panel");
    EXPECT_EQ(back.records[2], record(-3, "skipped: negative device number"));
    EXPECT_EQ(back.records[3], record(4));
    EXPECT_EQ(back.unreadable, 5u);
    EXPECT_EQ(back.firstUnreadable, 3u);
}

// A full disk keeps any part of a record; the next writer's record may follow on its line.
TEST(AuditLogReaderTest, ARecordCutShortAnywhereNeverTakesTheNextOnesPlace)
{
    const std::string torn = formatAuditRecord(record(2, "failed: ended by SIGTERM"));
    const std::string next = formatAuditRecord(record(31, "sent"));
    // Starts at 1 and stops before the full length, so a fragment of the torn record always
    // precedes the next one. That shared line both yields record 31 and counts as one unreadable
    // line.
    for (std::size_t cut = 1; cut < torn.size(); ++cut) {
        const ReadBack back = readBack(formatAuditRecord(record(1)) + "\n" + torn.substr(0, cut) + next + "\n");
        ASSERT_EQ(back.records.size(), 2u) << "cut after " << cut << " bytes";
        EXPECT_EQ(back.records[1], record(31, "sent")) << "cut after " << cut << " bytes";
        EXPECT_EQ(back.unreadable, 1u) << "cut after " << cut << " bytes";
        EXPECT_EQ(back.firstUnreadable, 2u);
    }
}

TEST(AuditLogReaderTest, AReadErrorIsReported)
{
    // A directory can be opened for reading, but read() on it fails, which gives a dependable
    // error without a broken disk.
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    AuditLogReader reader(fd);
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.error());
    ::close(fd);
}

}  // namespace
}  // namespace korvan
