/*
 * Checks that a follower hands over each record of a growing audit log once and in order, also
 * when the log is written in pieces, renamed, replaced or emptied. The fixture appends text to the
 * log as another process would, and its read returns the device numbers seen since the last call,
 * so each test is a chain of appends and reads on one follower.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "station/AuditFollower.h"

namespace korvan::station {
namespace {

namespace fs = std::filesystem;

// Only the device, the state and the outcome vary. The newline is part of the line because it is
// what makes a record whole.
std::string line(int device, bool on, const std::string& outcome = "sent")
{
    return formatAuditRecord({"2027-01-02T10:00:00.000Z", device, on, "panel", "sim", "op", 42, outcome}) + "\n";
}

class AuditFollowerTest : public ::testing::Test {
protected:
    AuditFollowerTest()
        : dir(fs::temp_directory_path() / ("korvan-follower-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          log(dir / "state" / "commands.log")
    {
        // Clears what an earlier run with the same process number may have left.
        fs::remove_all(dir);
    }
    ~AuditFollowerTest() override { fs::remove_all(dir); }

    // An ofstream creates no directories, so the follower has to be constructed first: the state
    // directory exists only from then on.
    void append(const std::string& text) { std::ofstream(log, std::ios::app) << text; }
    std::vector<int> read(AuditFollower& follower)
    {
        std::vector<int> devices;
        EXPECT_EQ(follower.read([&](const AuditRecord& r) { devices.push_back(r.device); }), std::nullopt);
        return devices;
    }

    // log is built from dir, so dir has to be declared first.
    fs::path dir, log;
};

TEST_F(AuditFollowerTest, ReadsTheWholeLogThenOnlyWholeNewRecords)
{
    AuditFollower follower(log);  // before the log (and its directory) exists
    EXPECT_TRUE(read(follower).empty());
    append(line(1, true) + line(2, false));
    EXPECT_EQ(read(follower), (std::vector<int>{1, 2}));
    EXPECT_TRUE(read(follower).empty());

    // A record half written waits for its end; damage between records is skipped.
    const std::string third = line(3, true);
    append(third.substr(0, 20));
    EXPECT_TRUE(read(follower).empty());
    append(third.substr(20) + "not a record\n" + line(4, true));
    EXPECT_EQ(read(follower), (std::vector<int>{3, 4}));
}

TEST_F(AuditFollowerTest, AReplacedOrShortenedLogIsReadFromItsStart)
{
    AuditFollower follower(log);
    append(line(1, true));
    EXPECT_EQ(read(follower), (std::vector<int>{1}));

    // The old file's last records still count, then the new file from its start.
    const fs::path old = dir / "state" / "commands.log.1";
    fs::rename(log, old);
    // This record reaches the renamed file before the follower has looked again. It must still
    // come out, ahead of the new file's record.
    std::ofstream(old, std::ios::app) << line(2, true);
    append(line(5, false));
    EXPECT_EQ(read(follower), (std::vector<int>{2, 5}));

    fs::resize_file(log, 0);
    append(line(6, true));
    EXPECT_EQ(read(follower), (std::vector<int>{6}));
}

TEST_F(AuditFollowerTest, AWaitEndsWhenTheLogChangesOrWhenWoken)
{
    AuditFollower follower(log);
    append(line(1, true));
    read(follower);
    // The append may land before the wait begins or during it; in both cases the wait has to end.
    // The same holds for wake below, which must not be lost if it comes early.
    std::thread writer([&] { append(line(2, true)); });
    follower.wait(std::chrono::minutes(5));  // would hang the test without the notice
    writer.join();
    EXPECT_EQ(read(follower), (std::vector<int>{2}));

    std::thread waker([&] { follower.wake(); });
    follower.wait(std::chrono::minutes(5));
    waker.join();
}

}  // namespace
}  // namespace korvan::station
