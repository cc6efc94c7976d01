/*
 * Runs group files through real file operations in a temporary directory and compares the exact
 * bytes left behind. A group is a list of numbers, each preceded by a blank, closed by the
 * terminator " -1". Reading walks the list as it was when the group was opened, while an addition
 * or removal reaches the disk at once and leaves a lock file beside the group. The later tests
 * cover damaged content and its repair, a write that fails, two processes writing together, and
 * writers killed in mid-change, after which the file must hold the old list or the new one.
 */
#include "store/GroupFile.h"

#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/tempdir_fixture.h"

namespace korvan {
namespace {

class GroupFileTest : public testing::TempDirTest {
protected:
    std::string bytesOf(const char* name) { return readBytes(dir / (std::string(name) + ".data")); }
    std::vector<int> drain(GroupFile& group)
    {
        // The loop can stop at -1 because that value is the terminator and so cannot be a member.
        // The read position is used up: draining the same object again gives an empty list.
        std::vector<int> numbers;
        for (int n = group.nextDevice(); n != -1; n = group.nextDevice())
            numbers.push_back(n);
        return numbers;
    }
    // A default-constructed directory_iterator is the end iterator. The count includes dot files
    // such as the lock file, but a subdirectory counts as one entry whatever it holds.
    std::size_t filesInDir() { return std::distance(std::filesystem::directory_iterator(dir), {}); }
};

// One group through a series of operations, with the exact bytes after each.
TEST_F(GroupFileTest, BytesAfterEachOperation)
{
    GroupResult created = GroupFile::createGroup("pumps", dir);
    ASSERT_TRUE(created.group) << created.error;
    GroupFile& group = *created.group;
    EXPECT_EQ(bytesOf("pumps"), " -1");

    struct Step {
        const char* what;
        bool add;
        std::int16_t number;
        const char* bytes;
    };
    // The steps build on each other, so each expected string depends on all the steps before it.
    // Removing an absent number or the terminator succeeds and changes nothing.
    const Step steps[] = {
        {"add 5", true, 5, " 5 -1"},
        {"add 12", true, 12, " 5 12 -1"},
        {"add 5 again", true, 5, " 5 12 -1"},
        {"add -1", true, -1, " 5 12 -1"},
        {"add -32768", true, -32768, " 5 12 -32768 -1"},
        {"remove 5", false, 5, " 12 -32768 -1"},
        {"remove 99 (absent)", false, 99, " 12 -32768 -1"},
        {"remove -1", false, -1, " 12 -32768 -1"},
        {"remove 12", false, 12, " -32768 -1"},
        {"remove -32768", false, -32768, " -1"},
    };
    for (const Step& step : steps) {
        if (step.add) {
            // A number already found is not appended, which keeps the second 5 out. The -1 step is
            // stopped here too, since findDevice also reports the terminator.
            if (!group.findDevice(step.number)) {
                EXPECT_EQ(group.appendDevice(step.number), std::nullopt) << step.what;
            }
        } else {
            EXPECT_EQ(group.removeDevice(step.number), std::nullopt) << step.what;
        }
        EXPECT_EQ(bytesOf("pumps"), step.bytes) << step.what;
    }
    EXPECT_EQ(filesInDir(), 2u) << "the group file and its lock file, no temporary left";
}

TEST_F(GroupFileTest, FindDeviceReportsMembersAndTheTerminator)
{
    writeBytes(dir / "g.data", " 0 32767 -32768 -1");
    const auto group = GroupFile::openGroup("g", dir).group;
    ASSERT_TRUE(group);
    for (std::int16_t n : {0, 32767, -32768, -1})
        EXPECT_TRUE(group->findDevice(n)) << n;
    // 3276 is the start of the text "32767"; a search through the characters instead of the parsed
    // numbers would wrongly find it.
    for (std::int16_t n : {1, 3276, -2})
        EXPECT_FALSE(group->findDevice(n)) << n;
}

TEST_F(GroupFileTest, ZeroAndLargestNumberAreWrittenWithoutSign)
{
    auto group = GroupFile::createGroup("g", dir).group;
    ASSERT_TRUE(group);
    ASSERT_EQ(group->appendDevice(0), std::nullopt);
    ASSERT_EQ(group->appendDevice(32767), std::nullopt);
    EXPECT_EQ(bytesOf("g"), " 0 32767 -1");
}

TEST_F(GroupFileTest, RepeatedNumbersAreReadEachTimeAndAllRemoved)
{
    // A file may hold a number twice. Reading returns both 3s, and one removal has to take both,
    // or the device would still be in the group afterwards.
    writeBytes(dir / "rep.data", " 3 4 3 -1");
    auto group = GroupFile::openGroup("rep", dir).group;
    ASSERT_TRUE(group);
    EXPECT_EQ(drain(*group), (std::vector<int>{3, 4, 3}));
    EXPECT_EQ(group->nextDevice(), -1) << "stays at the end";
    ASSERT_EQ(group->removeDevice(3), std::nullopt);
    EXPECT_EQ(bytesOf("rep"), " 4 -1");
}

TEST_F(GroupFileTest, LineBreaksReadAsBlanksAndGoOnRewrite)
{
    // The line break separates numbers just as a blank does. The removal writes the whole list
    // anew, one blank before each number, so the break is gone from " 8 -1".
    writeBytes(dir / "lb.data", " 7\n 8 -1");
    auto group = GroupFile::openGroup("lb", dir).group;
    ASSERT_TRUE(group);
    EXPECT_EQ(drain(*group), (std::vector<int>{7, 8}));
    ASSERT_EQ(group->removeDevice(7), std::nullopt);
    EXPECT_EQ(bytesOf("lb"), " 8 -1");
}

TEST_F(GroupFileTest, ReadingIsTheListAsOpenedAndCloseEndsIt)
{
    writeBytes(dir / "g.data", " 1 2 -1");
    auto group = GroupFile::openGroup("g", dir).group;
    ASSERT_TRUE(group);
    EXPECT_EQ(group->nextDevice(), 1);
    // The file is replaced while the group is half read. The next number is still 2 from the
    // opened list, not 9, so a reader never mixes two states of the file.
    writeBytes(dir / "g.data", " 9 -1");
    EXPECT_EQ(group->nextDevice(), 2);
    group->close();
    EXPECT_EQ(group->nextDevice(), -1);
}

TEST_F(GroupFileTest, NineCharacterNameGivesFourteenCharacterFileName)
{
    const auto created = GroupFile::createGroup("abcdefghi", dir);
    ASSERT_TRUE(created.group) << created.error;
    // Nine characters of name and five of ".data" make 14.
    EXPECT_EQ(created.group->filename().filename().string().size(), 14u);
    EXPECT_TRUE(std::filesystem::exists(dir / "abcdefghi.data"));
}

TEST_F(GroupFileTest, MissingGroupDoesNotExist)
{
    EXPECT_FALSE(GroupFile::openGroup("nothing", dir).group);
    // `missing` tells an absent group from one that could not be opened for another reason. The
    // attempt must leave nothing behind, not even a lock file.
    EXPECT_TRUE(GroupFile::openGroup("nothing", dir).missing);
    EXPECT_EQ(filesInDir(), 0u);
}

TEST_F(GroupFileTest, OnlyARegularFileIsAGroup)
{
    // A plain blocking open of a FIFO for reading waits until a writer appears, so code that did
    // this would hang here instead of failing.
    ASSERT_EQ(::mkfifo((dir / "fifo.data").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "dir.data");
    for (const char* name : {"fifo", "dir"}) {
        EXPECT_FALSE(GroupFile::openGroup(name, dir).group) << name;
        EXPECT_FALSE(GroupFile::createGroup(name, dir).group) << name;
    }
}

// A linked group file is changed where the link points, the link kept; a linked file that
// is no group is refused without a byte of it in the message.
TEST_F(GroupFileTest, ALinkedGroupIsWrittenThroughItsLink)
{
    std::filesystem::create_directory(dir / "kept");
    writeBytes(dir / "kept" / "pumps.data", " 5 -1");
    // Renaming a new file onto the link's own path would replace the link with a regular file and
    // leave the target at " 5 -1". Both are checked below: the link is still a link, and the
    // target holds the changes.
    std::filesystem::create_symlink(dir / "kept" / "pumps.data", dir / "pumps.data");
    GroupResult pumps = GroupFile::openGroup("pumps", dir);
    ASSERT_TRUE(pumps.group) << pumps.error;
    EXPECT_EQ(pumps.group->appendDevice(7), std::nullopt);
    EXPECT_EQ(pumps.group->removeDevice(5), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "pumps.data"));
    EXPECT_EQ(readBytes(dir / "kept" / "pumps.data"), " 7 -1");

    writeBytes(dir / "kept" / "notes", "hunter2 and more");
    std::filesystem::create_symlink(dir / "kept" / "notes", dir / "notes.data");
    GroupResult notes = GroupFile::openGroup("notes", dir);
    // Opening succeeds even though the content is no group; the damage is recorded and the later
    // write is refused. The message gives the position, byte 1, but not the text found there.
    ASSERT_TRUE(notes.group && notes.group->damage());
    const std::optional<std::string> refused = notes.group->appendDevice(1);
    ASSERT_TRUE(refused);
    for (const std::string& message : {*notes.group->damage(), *refused}) {
        EXPECT_NE(message.find("damaged at byte 1"), std::string::npos) << message;
        EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
    }
    EXPECT_EQ(readBytes(dir / "kept" / "notes"), "hunter2 and more");
}

TEST_F(GroupFileTest, CreateKeepsAGroupThatAppearedMeanwhile)
{
    // createGroup on an existing group hands back that group with its members; writing an empty "
    // -1" over it would lose the 4.
    writeBytes(dir / "g.data", " 4 -1");
    auto created = GroupFile::createGroup("g", dir);
    ASSERT_TRUE(created.group) << created.error;
    EXPECT_EQ(bytesOf("g"), " 4 -1");
    EXPECT_EQ(created.group->nextDevice(), 4);
}

// Group names: what the font can show and a shell takes as one word, and nothing that
// leaves the directory or hides. The reason names the rule; the name is shown escaped.
TEST_F(GroupFileTest, OnlyPlainPrintableNamesAreGroupNames)
{
    std::filesystem::create_directory(dir / "sub");
    // These three files exist and hold valid groups, so a refusal of their names below can come
    // only from the name rules and not from a missing file.
    writeBytes(dir / "sub" / "x.data", " 1 -1");
    writeBytes(dir / ".hid.data", " 1 -1");
    writeBytes(dir / "-rf.data", " 1 -1");
    using namespace std::string_view_literals;
    // The sv literals carry their length, so "x\0y" reaches the check as three characters; as a C
    // string it would end at the x and pass as a valid name. The last two rows fix the counting:
    // nine two-byte characters are 18 bytes but still within nine, so the ASCII rule refuses them,
    // while ten are refused for their length first.
    const struct {
        std::string_view name;
        const char* error;  // the whole message of createGroup; characters are counted, not bytes
    } refused[] = {
        {""sv, "\"\" is not a group name: it is empty"},
        {"sub/x"sv, "\"sub/x\" is not a group name: it must not hold '/' or '..'"},
        {"a..b"sv, "\"a..b\" is not a group name: it must not hold '/' or '..'"},
        {".hid"sv, "\".hid\" is not a group name: it must not start with '-', '.' or a space"},
        {"-rf"sv, "\"-rf\" is not a group name: it must not start with '-', '.' or a space"},
        {" x"sv, "\" x\" is not a group name: it must not start with '-', '.' or a space"},
        {"x\0y"sv, "\"x\\x00y\" is not a group name: only printable ASCII characters are allowed, no control characters"},
        {"a\nb"sv, "\"a\\nb\" is not a group name: only printable ASCII characters are allowed, no control characters"},
        {"\x1b[2J"sv, "\"\\x1b[2J\" is not a group name: only printable ASCII characters are allowed, no control characters"},
        {"a\tb"sv, "\"a\\tb\" is not a group name: only printable ASCII characters are allowed, no control characters"},
        {"p\xc3\xbcmpe"sv, "\"p\\xc3\\xbcmpe\" is not a group name: only printable ASCII characters are allowed, no control characters"},
        {"abcdefghij"sv, "\"abcdefghij\" is not a group name: it has 10 characters, at most 9 are allowed"},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"sv,
         "\"\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\" is not a group name: "
         "only printable ASCII characters are allowed, no control characters"},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"sv,
         "\"\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\\xc3\\xa4\" is not a group name: it has 10 characters, at most 9 are allowed"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(isValidGroupName(c.name)) << c.name;
        EXPECT_FALSE(GroupFile::openGroup(c.name, dir).group) << c.name;
        // A refused name must not be reported as missing, or a caller could take it for a group
        // that merely has to be created.
        EXPECT_FALSE(GroupFile::openGroup(c.name, dir).missing) << c.name;
        const GroupResult created = GroupFile::createGroup(c.name, dir);
        EXPECT_FALSE(created.group) << c.name;
        EXPECT_EQ(created.error, c.error);
    }
    // The three entries are sub, .hid.data and -rf.data, all made by the test itself.
    EXPECT_EQ(filesInDir(), 3u) << "nothing created";
    for (const std::string_view name : {"a"sv, "pumps"sv, "a.b"sv, "x y"sv, "x-"sv, "A~!'$\"`;&"sv, "abcdefghi"sv})
        EXPECT_TRUE(isValidGroupName(name)) << name;
}

// The sweep after a crashed writer takes korvan's own temporary files only.
TEST_F(GroupFileTest, SweepTakesOnlyKorvansOwnLeftTemporaries)
{
    writeBytes(dir / "g.data", " 5 -1");
    writeBytes(dir / ".g.data.korvan-tmp-Ab12Z9", " 5 6");  // left by a writer that was killed
    // Each name misses the pattern by one point: no korvan-tmp part, five or seven characters
    // after it instead of six, or six characters that are not all letters and digits.
    const char* const operatorsFiles[] = {".g.data.backup", ".g.data.abcdef", ".g.data.korvan-tmp-12345",
                                          ".g.data.korvan-tmp-1234567", ".g.data.korvan-tmp-ab-d.f"};
    for (const char* name : operatorsFiles)
        writeBytes(dir / name, "mine");
    std::filesystem::create_directory(dir / ".g.data.dirXYZ");
    // This directory and the link below have names that fit the pattern exactly, so the name alone
    // must not decide: only a regular file may be removed.
    std::filesystem::create_directory(dir / ".g.data.korvan-tmp-Dir123");
    std::filesystem::create_symlink(dir / "g.data", dir / ".g.data.korvan-tmp-Link12");
    writeBytes(dir / ".h.data.korvan-tmp-Ab12Z9", "another group's");

    auto group = GroupFile::openGroup("g", dir).group;
    ASSERT_TRUE(group);
    ASSERT_EQ(group->appendDevice(6), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir / ".g.data.korvan-tmp-Ab12Z9"));
    for (const char* name : operatorsFiles)
        EXPECT_EQ(readBytes(dir / name), "mine") << name;
    // symlink_status looks at the link itself; plain exists() would follow it and report on g.data
    // instead.
    for (const char* name : {".g.data.dirXYZ", ".g.data.korvan-tmp-Dir123", ".g.data.korvan-tmp-Link12",
                             ".h.data.korvan-tmp-Ab12Z9"})
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / name))) << name;
    EXPECT_EQ(bytesOf("g"), " 5 6 -1");
}

// Whatever stands in the lock file's place is not followed, created through or locked.
TEST_F(GroupFileTest, LockFileThatIsNotAFileIsRefused)
{
    writeBytes(dir / "g.data", " 5 -1");
    const std::filesystem::path lock = dir / ".g.data.lock";
    // This path lies outside the lock file's name, so anything that appears here was created by
    // following the link.
    const std::filesystem::path elsewhere = dir / "elsewhere";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {"a link to a missing file", [&] { std::filesystem::create_symlink(elsewhere, lock); }, "is a symbolic link"},
        {"a link to a file", [&] { writeBytes(elsewhere, "x"); std::filesystem::create_symlink(elsewhere, lock); }, "is a symbolic link"},
        {"a FIFO", [&] { ::mkfifo(lock.c_str(), 0600); }, "is a special file"},
        {"a directory", [&] { std::filesystem::create_directory(lock); }, "is a directory"},
    };
    for (const auto& c : cases) {
        c.make();
        auto group = GroupFile::openGroup("g", dir).group;
        // Opening for reading succeeds whatever stands in the lock's place; the obstacle shows up
        // only when a change or a creation needs the lock.
        ASSERT_TRUE(group) << c.what;
        const std::optional<std::string> error = group->appendDevice(6);
        ASSERT_TRUE(error) << c.what;
        EXPECT_NE(error->find(".g.data.lock: " + std::string(c.message)), std::string::npos) << *error;
        EXPECT_EQ(bytesOf("g"), " 5 -1") << c.what;
        EXPECT_FALSE(GroupFile::createGroup("g", dir).group) << c.what;
        // remove_all deletes a link and not what it points to, so the target can still be checked
        // afterwards. Clearing the place also lets the next case put its own obstacle there.
        std::filesystem::remove_all(lock);
        if (std::string(c.what) == "a link to a missing file") {
            EXPECT_FALSE(std::filesystem::exists(elsewhere)) << "the link's target was created";
        }
        std::filesystem::remove(elsewhere);
    }
}

// What the reading rules make of a file, and whether it is damaged: the list ends where the
// damage starts, and `damage` says where (bytes counted from 1) and what.
struct Reading {
    const char* name;
    const char* bytes;
    // The numbers read before the damage. For " 5 x 7 -1" that is 5 alone: reading does not resume
    // after the x, so 7 is left out.
    std::vector<std::int16_t> devices;
    // Tells whether the terminator was reached, which is not the same as being undamaged: " 5 -1 6
    // -1" is complete and yet damaged at byte 7.
    bool complete;
    const char* damage;  // null: not damaged
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const Reading& reading, std::ostream* os)
{
    *os << reading.name;
}

class GroupReadingTest : public GroupFileTest, public ::testing::WithParamInterface<Reading> {};

// A damaged file is read up to the damage but never rewritten: the write is refused with
// the damage named, and the file keeps every byte. An undamaged one is rewritten canonically.
TEST_P(GroupReadingTest, ListEndsAtTheDamageAndOnlyUndamagedFilesAreRewritten)
{
    const Reading& c = GetParam();
    const GroupList list = parseGroup(c.bytes);
    EXPECT_EQ(list.devices, c.devices);
    EXPECT_EQ(list.complete, c.complete);
    // Comparing against "none" lets one line cover both kinds of case and shows the actual message
    // when they differ.
    EXPECT_EQ(list.damage.value_or("none"), c.damage ? c.damage : "none");

    writeBytes(dir / "d.data", c.bytes);
    auto group = GroupFile::openGroup("d", dir).group;
    ASSERT_TRUE(group);
    EXPECT_EQ(group->damage().has_value(), c.damage != nullptr);
    const std::optional<std::string> added = group->appendDevice(77);
    // An empty list has no first device, so 1 stands in; every such case here is damaged, and the
    // removal must be refused anyway.
    const std::optional<std::string> removed = group->removeDevice(c.devices.empty() ? 1 : c.devices.front());
    if (c.damage) {
        ASSERT_TRUE(added && removed);
        EXPECT_NE(added->find("d.data is " + std::string(c.damage) + "; it is read up to there but never rewritten"),
                  std::string::npos) << *added;
        EXPECT_NE(added->find("`korvan group d repair`"), std::string::npos) << *added;
        EXPECT_EQ(bytesOf("d"), c.bytes);
    } else {
        EXPECT_EQ(added, std::nullopt);
        EXPECT_EQ(removed, std::nullopt);
        // Repeats both changes on the expected list. For "\t+5\r\n\v12\f -1" the devices are 5 and
        // 12; adding 77 and removing 5 gives " 12 77 -1", with tabs, sign and line breaks gone.
        std::vector<std::int16_t> changed = c.devices;
        changed.push_back(77);
        std::erase(changed, c.devices.empty() ? 1 : c.devices.front());
        EXPECT_EQ(bytesOf("d"), formatGroup(changed));
    }
}

// Positions count from 1, and a missing terminator is reported one past the last byte: " 5 12" has
// five bytes, so byte 6. In "12.5 13.1" the digits before the point still count as 12, and the
// damage starts at the point, byte 3. "-001" ends the list because its value is -1, not because of
// its spelling.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupReadingTest,
    ::testing::Values(
        Reading{"Empty", "", {}, false, "damaged at byte 1: it holds no group, not even the terminator \" -1\""},
        Reading{"OnlyBlanks", " \n ", {}, false, "damaged at byte 4: it holds no group, not even the terminator \" -1\""},
        Reading{"NoTerminator", " 5 12", {5, 12}, false, "damaged at byte 6: it ends before its terminator \" -1\""},
        Reading{"CutInsideTerminator", " 5 -", {5}, false, "damaged at byte 4: \"-\" is not a device number"},
        Reading{"Letters", " 5 x 7 -1", {5}, false, "damaged at byte 4: \"x\" is not a device number"},
        Reading{"LetterGluedToNumber", " 5x -1", {5}, false, "damaged at byte 3: \"x\" is not a device number"},
        Reading{"Decimals", "12.5 13.1", {12}, false, "damaged at byte 3: \".5\" is not a device number"},
        Reading{"ControlBytes", " 5 \x1b[2J -1", {5}, false, "damaged at byte 4: \"\\x1b[2J\" is not a device number"},
        Reading{"OutOfRange", " 5 32768 -1", {5}, false, "damaged at byte 4: \"32768\" is not a device number from -32768 to 32767"},
        Reading{"HugeNumber", " 5 -99999999999999999999 -1", {5}, false,
                "damaged at byte 4: \"-999999999999999\" is not a device number from -32768 to 32767"},
        Reading{"AfterTerminator", " 5 -1 6 -1", {5}, true, "damaged at byte 7: \"6\" follows the terminator \" -1\""},
        Reading{"TrailingLineBreak", " 5 -1\n", {5}, true, nullptr},
        Reading{"TabsAndSign", "\t+5\r\n\v12\f -1", {5, 12}, true, nullptr},
        Reading{"LeadingZeros", " 007 -001", {7}, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// repair keeps the damaged bytes beside the group and writes what could be read; it never
// overwrites an earlier copy, and leaves an undamaged group alone.
TEST_F(GroupFileTest, RepairKeepsTheDamagedBytesAndWritesWhatWasRead)
{
    // Reading takes 12 and 13 and stops at ".1", byte 6. The 6 behind the damage is not recovered,
    // so the repaired file is " 12 13 -1"; it survives only in the kept copy.
    const std::string damaged = "12 13.1 6 -1";
    writeBytes(dir / "s.data", damaged);
    auto group = GroupFile::openGroup("s", dir).group;
    ASSERT_TRUE(group);
    const GroupFile::Repair repair = group->repair();
    ASSERT_EQ(repair.error, std::nullopt);
    EXPECT_TRUE(repair.repaired);
    EXPECT_EQ(repair.kept, dir / "s.data.damaged");
    EXPECT_EQ(readBytes(dir / "s.data.damaged"), damaged);
    EXPECT_EQ(bytesOf("s"), " 12 13 -1");
    EXPECT_EQ(group->damage(), std::nullopt);
    EXPECT_EQ(group->appendDevice(7), std::nullopt) << "a repaired group can be changed again";

    const GroupFile::Repair again = group->repair();
    EXPECT_EQ(again.error, std::nullopt);
    EXPECT_FALSE(again.repaired) << "an undamaged group is left alone";
    EXPECT_EQ(bytesOf("s"), " 12 13 7 -1");

    // Damaged a second time while the first copy still exists. The repair has to stop before it
    // changes anything, or either the old copy or the new damaged bytes would be lost.
    writeBytes(dir / "s.data", "x");
    group = GroupFile::openGroup("s", dir).group;
    const GroupFile::Repair refused = group->repair();
    ASSERT_TRUE(refused.error);
    EXPECT_NE(refused.error->find("s.data.damaged exists already"), std::string::npos) << *refused.error;
    EXPECT_EQ(bytesOf("s"), "x");
    EXPECT_EQ(readBytes(dir / "s.data.damaged"), damaged);
}

// The repair command in the message can be copied into a shell as it stands.
TEST_F(GroupFileTest, DamageMessageQuotesTheNameForTheShell)
{
    // Within single quotes a shell expands nothing, so "a$(b)" is harmless there. A quote in the
    // name has to close the string, follow as \' and open it again, which turns it's into
    // 'it'\''s'. A name of plain characters stays unquoted.
    for (const auto& [name, word] : {std::pair{"my pumps", "'my pumps'"}, std::pair{"it's", "'it'\\''s'"},
                                     std::pair{"a$(b)", "'a$(b)'"}, std::pair{"p-1.b", "p-1.b"}}) {
        writeBytes(dir / (std::string(name) + ".data"), " 5 x -1");
        auto group = GroupFile::openGroup(name, dir).group;
        ASSERT_TRUE(group && group->damage()) << name;
        EXPECT_NE(group->damage()->find(std::string("`korvan group ") + word + " repair`"), std::string::npos)
            << *group->damage();
    }
}

TEST_F(GroupFileTest, FormatAndParseAreInverse)
{
    const std::vector<std::int16_t> devices{0, -32768, 32767, 5, -2};
    // -2 lies right beside the terminator's value and must pass as an ordinary device.
    EXPECT_EQ(formatGroup(devices), " 0 -32768 32767 5 -2 -1");
    const GroupList list = parseGroup(formatGroup(devices));
    EXPECT_EQ(list.devices, devices);
    EXPECT_TRUE(list.complete);
}

TEST_F(GroupFileTest, FailedWriteIsReportedAndLeavesTheOldFile)
{
    writeBytes(dir / "g.data", " 5 -1");
    auto group = GroupFile::openGroup("g", dir).group;
    ASSERT_TRUE(group);

    // Files may grow to 8 bytes only: the rewrite " 5 32767 -1" cannot be written.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // leaves write() to fail with an error that appendDevice can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again afterwards without privileges. The
    // old content " 5 -1" is 5 bytes and fits; the new one needs 11.
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const auto addError = group->appendDevice(32767);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are restored before the first ASSERT, which leaves the test on failure and
    // would otherwise pass both on to the tests that follow.
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(addError);
    EXPECT_NE(addError->find("g.data"), std::string::npos) << *addError;
    EXPECT_EQ(bytesOf("g"), " 5 -1");
    EXPECT_EQ(filesInDir(), 2u) << "no temporary file left behind";

    // The object still knows the list it read, but a removal must not bring the deleted file back
    // from that memory.
    std::filesystem::remove(dir / "g.data");
    EXPECT_TRUE(group->removeDevice(5)) << "a group whose file has gone cannot be rewritten";
    EXPECT_FALSE(std::filesystem::exists(dir / "g.data"));
}

// Two processes adding at once: the lock keeps every addition.
TEST_F(GroupFileTest, ConcurrentWritersLoseNothing)
{
    ASSERT_TRUE(GroupFile::createGroup("shared", dir).group);
    constexpr int perWriter = 60;
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        if (children[w] == 0) {
            // Each child opens the group before the other has finished. An append that wrote back
            // the list read here would drop the other's numbers, so it has to work from the file's
            // current content while it holds the lock.
            auto group = GroupFile::openGroup("shared", dir).group;
            // The writers add 0 to 59 and 1000 to 1059, so no number occurs twice and the final
            // count must be 120. A returned string means an error, which ends the child with
            // status 1; _exit skips the clean-up of the test process copied by fork.
            for (int i = 0; i < perWriter; ++i)
                if (!group || group->appendDevice(static_cast<std::int16_t>(w * 1000 + i)))
                    ::_exit(1);
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const GroupList list = parseGroup(bytesOf("shared"));
    EXPECT_TRUE(list.complete);
    EXPECT_EQ(list.devices.size(), 2u * perWriter);
}

// A writer killed at any moment leaves the old list or the new one, canonical either way.
TEST_F(GroupFileTest, KilledWriterLeavesOldOrNewList)
{
    std::vector<std::int16_t> base;
    for (std::int16_t n = 100; n < 160; ++n)
        base.push_back(n);
    std::mt19937 random(20261221);
    int sawOld = 0;
    int sawNew = 0;
    constexpr int trials = 240;
    for (int trial = 0; trial < trials; ++trial) {
        // Even trials append 7 and odd ones remove 130, so the file is caught both growing and
        // shrinking. `before` and `after` are the only two contents allowed.
        const bool add = trial % 2 == 0;
        const std::string before = formatGroup(base);
        std::vector<std::int16_t> changed = base;
        if (add)
            changed.push_back(7);
        else
            std::erase(changed, static_cast<std::int16_t>(130));
        const std::string after = formatGroup(changed);
        writeBytes(dir / "crash.data", before);

        // The child sends one byte once it has opened the group, so the random delay of up to 3000
        // microseconds runs from just before the change and not from the slow process start. The
        // child then pauses, so that it is still there to be killed even when the write is long
        // done.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            auto group = GroupFile::openGroup("crash", dir).group;
            ::write(ready[1], "r", 1);
            if (group)
                add ? group->appendDevice(7) : group->removeDevice(130);
            ::pause();
            ::_exit(0);
        }
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        // SIGKILL cannot be caught, so the child has no chance to clean up. A half-written list
        // such as " 100 101" would match neither string and fail here.
        const std::string now = bytesOf("crash");
        ASSERT_TRUE(now == before || now == after) << "trial " << trial << ": \"" << now << "\"";
        (now == before ? sawOld : sawNew)++;
    }
    std::printf("killed writers: %d left the old list, %d the new one\n", sawOld, sawNew);

    // The next write clears what the killed writers left behind.
    auto group = GroupFile::openGroup("crash", dir).group;
    ASSERT_TRUE(group);
    // Success also shows that a lock held by a killed writer does not block the next one.
    ASSERT_EQ(group->appendDevice(1), std::nullopt);
    EXPECT_EQ(filesInDir(), 2u);
}

}  // namespace
}  // namespace korvan
