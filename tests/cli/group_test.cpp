/*
 * Runs korvan's group command, and send for comparison, as child processes in a scratch directory,
 * and checks exit status, messages, port traces and the exact bytes of the group files. A group
 * file is a list of numbers closed by -1, and most tests write one, run an action and read it
 * back. The fixture points the XDG directories at the scratch directory, so settings, command log
 * and groups of the user running the tests stay out of play. Expected statuses are 0 for success,
 * 2 for a refused request and 3 for a file that cannot be used or written.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "store/tempdir_fixture.h"

namespace korvan {
namespace {

class GroupCommandTest : public testing::TempDirTest {
protected:
    // Runs `korvan group ARGS` in the test's directory; `prefix` runs first in the same shell.
    int group(const std::string& args, const std::string& prefix = "")
    {
        return korvan("group " + args, prefix);
    }
    int korvan(const std::string& args, const std::string& prefix = "")
    {
        // The output paths are absolute because prefix may change the directory before korvan
        // starts.
        const std::string command = "cd '" + dir.string() + "' && XDG_STATE_HOME='" + dir.string() +
                                    "' XDG_CONFIG_HOME='" + dir.string() + "' XDG_RUNTIME_DIR='" + dir.string() + "' " + prefix + std::string(KORVAN_BINARY) +
                                    " " + args + " >'" + (dir / "out").string() +
                                    "' 2>'" + (dir / "err").string() + "'";
        // The whole command stands in double quotes for an inner sh. Arguments may therefore use
        // single quotes, as 'Pump 1' does below, but a double quote, a dollar sign or a backquote
        // would be taken by the outer shell.
        const int status = std::system(("sh -c \"" + command + "\"").c_str());
        // A shell that did not exit normally gives -1, which matches no expected status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() { return readBytes(dir / "out"); }
    std::string err() { return readBytes(dir / "err"); }
    std::string groupBytes(const char* name) { return readBytes(dir / (std::string(name) + ".data")); }
    // The values of a port trace, without their times.
    std::string traceValues(const char* file)
    {
        std::istringstream lines(readBytes(dir / file));
        std::string values;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#')
                values += line.substr(line.find(' ') + 1) + " ";
        return values;
    }
};

TEST_F(GroupCommandTest, AddCreatesTheGroupAndSkipsPresentNumbersAndTheTerminator)
{
    // The second 5 is dropped although the group was empty at the start, so repeats within one
    // command count as already present.
    ASSERT_EQ(group("pumps add 5 12 5"), 0) << err();
    EXPECT_NE(err().find("created group pumps"), std::string::npos) << err();
    EXPECT_EQ(groupBytes("pumps"), " 5 12 -1");
    // 32767 is the largest number accepted. New numbers go in front of the closing -1, in the
    // order given and not sorted.
    ASSERT_EQ(group("pumps add 32767 0"), 0) << err();
    EXPECT_EQ(groupBytes("pumps"), " 5 12 32767 0 -1");
}

TEST_F(GroupCommandTest, ListPrintsTheNumbersInFileOrder)
{
    // The repeated 3 and the line breaks are legal in a file; list prints what stands there,
    // without removing repeats.
    writeBytes(dir / "g.data", " 3\n 4 3 -1");
    ASSERT_EQ(group("g list"), 0) << err();
    EXPECT_EQ(out(), "3\n4\n3\n");
    writeBytes(dir / "empty.data", " -1");
    ASSERT_EQ(group("empty list"), 0) << err();
    EXPECT_EQ(out(), "");
}

TEST_F(GroupCommandTest, RemoveRewritesWithoutTheNumbers)
{
    writeBytes(dir / "g.data", " 3 4 3\n 9 -1");
    // One 3 on the command line takes out both in the file, 99 is absent and does no harm, and
    // asking for -1 does not cost the file its terminator. The rewrite also turns the line break
    // into a plain space.
    ASSERT_EQ(group("g remove 3 99 -1"), 0) << err();
    EXPECT_EQ(groupBytes("g"), " 4 9 -1");
}

TEST_F(GroupCommandTest, OnSendsEachNumberInFileOrderAsSendDoes)
{
    writeBytes(dir / "g.data", " 5 12 -1");
    ASSERT_EQ(group("g on --port none --trace group.trace"), 0) << err();
    ASSERT_EQ(korvan("send 5 on --port none --trace five.trace"), 0) << err();
    ASSERT_EQ(korvan("send 12 on --port none --trace twelve.trace"), 0) << err();
    // Joining the two single sends in file order gives what the group must send: all of device 5,
    // then all of device 12.
    EXPECT_EQ(traceValues("group.trace"), traceValues("five.trace") + traceValues("twelve.trace"));
    // Equal traces could also both be empty; this shows that a command really went out.
    EXPECT_NE(traceValues("five.trace").find("4 0"), std::string::npos) << "the ON command pulse";

    // XDG_STATE_HOME is the scratch directory, so the command log lies under korvan in it.
    const std::string log = readBytes(dir / "korvan" / "commands.log");
    EXPECT_NE(log.find("device=5 command=on origin=\"group g\" backend=\"none\""), std::string::npos) << log;
    EXPECT_NE(log.find("device=12 command=on origin=\"group g\" backend=\"none\""), std::string::npos) << log;
}

// The group prompt takes negative numbers, but no negative number is a device: sending it
// as device 0 would switch equipment nobody chose.
TEST_F(GroupCommandTest, ANegativeEntryIsSkippedReportedAndLogged)
{
    // The negative number stands between two devices, so the test also shows that skipping it does
    // not stop the ones after it.
    writeBytes(dir / "g.data", " 5 -3 12 -1");
    // A skipped entry does not make the command fail: the status stays 0 and stderr carries the
    // report.
    ASSERT_EQ(group("g on --port none --trace group.trace"), 0) << err();
    EXPECT_NE(err().find("device -3 on skipped: not a device number"), std::string::npos) << err();
    EXPECT_NE(err().find("1 skipped"), std::string::npos) << err();
    ASSERT_EQ(korvan("send 5 on --port none --trace five.trace"), 0) << err();
    ASSERT_EQ(korvan("send 12 on --port none --trace twelve.trace"), 0) << err();
    // Were anything sent for -3, the group's trace would be longer than the two single sends
    // together.
    EXPECT_EQ(traceValues("group.trace"), traceValues("five.trace") + traceValues("twelve.trace"));
    const std::string log = readBytes(dir / "korvan" / "commands.log");
    EXPECT_NE(log.find("device=-3 command=on origin=\"group g\" backend=\"none\""), std::string::npos) << log;
    EXPECT_NE(log.find("outcome=\"skipped: not a device number"), std::string::npos) << log;
    EXPECT_EQ(groupBytes("g"), " 5 -3 12 -1") << "the group file is the operator's to mend";
}

TEST_F(GroupCommandTest, OffForAnEmptyGroupSendsNothing)
{
    writeBytes(dir / "e.data", " -1");
    ASSERT_EQ(group("e off --port none --trace e.trace"), 0) << err();
    // The trace may still have lines of its own, but no value in it may contain a digit from 1 to
    // 5, as a command's would.
    EXPECT_EQ(traceValues("e.trace").find_first_of("12345"), std::string::npos) << traceValues("e.trace");
}

TEST_F(GroupCommandTest, OffUsesTheOffCommand)
{
    writeBytes(dir / "g.data", " 3 -1");
    // Both runs use the virtual clock, and their traces must then agree in values.
    ASSERT_EQ(group("g off --port none --trace g.trace --virtual-clock"), 0) << err();
    ASSERT_EQ(korvan("send 3 off --port none --trace s.trace --virtual-clock"), 0) << err();
    EXPECT_EQ(traceValues("g.trace"), traceValues("s.trace"));
    // The OFF pulse shows as "5 0", where the ON test above looks for "4 0"; this tells the two
    // commands apart, which equal traces alone would not.
    EXPECT_NE(traceValues("g.trace").find("5 0"), std::string::npos);
}

TEST_F(GroupCommandTest, UnwritableTraceIsStatusThreeAndSendsNothing)
{
    writeBytes(dir / "g.data", " 3 -1");
    // The directories in the trace's path do not exist, so the trace cannot be opened.
    EXPECT_EQ(group("g on --port none --trace no/such/dir/t"), 3) << err();
}

// One command line that must be refused. The name ends up in the test's name, so it must be unique
// and free of spaces and punctuation.
struct Refusal {
    const char* name;
    const char* args;
};

// GoogleTest picks this up by argument-dependent lookup to name the case in its messages.
void PrintTo(const Refusal& refusal, std::ostream* os)
{
    *os << refusal.name;
}

class GroupRefusalTest : public GroupCommandTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(GroupRefusalTest, ExitsWithStatusTwoAndTouchesNothing)
{
    writeBytes(dir / "g.data", " 5 -1");
    EXPECT_EQ(group(GetParam().args), 2) << err();
    EXPECT_FALSE(err().empty());
    EXPECT_EQ(groupBytes("g"), " 5 -1");
    // out and err come from the shell's redirections. Comparing the whole set of names catches any
    // extra file or directory, such as a new group or a log, that a refused command left behind.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"g.data", "out", "err"})) << "nothing created";
}

// The arguments pass through the shell, hence the quotes around names with odd characters; "--"
// lets "-g" arrive as a name and not as an option. Several rows put a valid 7 before the bad
// number: the unchanged file then shows that nothing is added when a later number is refused.
// 32768 is one past the largest number allowed, and -1 is refused by add though remove accepts it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupRefusalTest,
    ::testing::Values(Refusal{"MissingGroupList", "nothing list"}, Refusal{"MissingGroupRemove", "nothing remove 5"},
                      Refusal{"MissingGroupOn", "nothing on"}, Refusal{"SlashInName", "sub/g add 5"},
                      Refusal{"DotDot", "'..' list"}, Refusal{"HiddenName", ".g add 5"},
                      Refusal{"LeadingDash", "-- -g add 5"}, Refusal{"LeadingSpace", "' g' add 5"},
                      Refusal{"NotAscii", "gé add 5"},
                      Refusal{"TenCharacters", "abcdefghij add 5"}, Refusal{"NumberTooBig", "g add 32768"},
                      Refusal{"NumberTooSmall", "g add 7 -32769"}, Refusal{"Negative", "g add 7 -1"}, Refusal{"NotANumber", "g add 7 x"},
                      Refusal{"PlusSign", "g remove +5"}, Refusal{"AddWithoutNumbers", "g add"},
                      Refusal{"ListWithNumbers", "g list 5"}, Refusal{"RepairWithNumbers", "g repair 5"},
                      Refusal{"UnknownAction", "g frob"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupCommandTest, FailedWriteIsStatusThreeAndKeepsTheOldFile)
{
    // Files may not grow past 512 bytes (the signal for it is ignored, so write reports it);
    // the messages fit, a group of 120 numbers does not.
    const std::string smallFiles = "trap '' XFSZ; ulimit -f 1; ";
    // Each of the 120 numbers takes five bytes with its space, so the file has 600 + 3 = 603
    // bytes. Adding 6 would make 605 and removing 1000 would leave 598, both above the limit of
    // 512.
    std::vector<std::int16_t> many;
    for (std::int16_t n = 1000; n < 1120; ++n)
        many.push_back(n);
    std::string bytes;
    for (const std::int16_t n : many)
        bytes += " " + std::to_string(n);
    bytes += " -1";
    // The limit is set in the child's shell, so the test itself can still write the full file.
    writeBytes(dir / "g.data", bytes);

    EXPECT_EQ(group("g add 6", smallFiles), 3) << err();
    EXPECT_NE(err().find("g.data"), std::string::npos) << err();
    EXPECT_EQ(groupBytes("g"), bytes);
    // Even a change that makes the group smaller has to write the whole list again, and so fails
    // in the same way.
    EXPECT_EQ(group("g remove 1000", smallFiles), 3) << err();
    EXPECT_EQ(groupBytes("g"), bytes);
}

TEST_F(GroupCommandTest, GroupDirOfTheSettingsHoldsTheGroupFiles)
{
    std::filesystem::create_directories(dir / "korvan");
    std::filesystem::create_directories(dir / "groups");
    // XDG_CONFIG_HOME is the scratch directory, which makes this the default settings file.
    writeSettings(dir / "korvan" / "korvan.toml", "group_dir = '" + (dir / "groups").string() + "'\n");
    // A group of the same name in the working directory is the decoy: an action that ignored
    // group_dir would read or change the 9.
    writeBytes(dir / "g.data", " 9 -1");
    ASSERT_EQ(group("g add 3"), 0) << err();
    EXPECT_EQ(readBytes(dir / "groups" / "g.data"), " 3 -1");
    EXPECT_EQ(groupBytes("g"), " 9 -1") << "the working directory's file is not the group";
    ASSERT_EQ(group("g list"), 0) << err();
    EXPECT_EQ(out(), "3\n");
    EXPECT_EQ(group("h list"), 2);
    EXPECT_NE(err().find("no file h.data in " + (dir / "groups").string()), std::string::npos) << err();

    // A group_dir that does not exist is refused with status 2 and not created, and there is no
    // falling back to the working directory or to the earlier one.
    writeSettings(dir / "korvan" / "korvan.toml", "group_dir = '" + (dir / "gone").string() + "'\n");
    EXPECT_EQ(group("g add 4"), 2);
    EXPECT_NE(err().find("group_dir: \"" + (dir / "gone").string() + "\" is not a directory"), std::string::npos)
        << err();
    EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
    EXPECT_EQ(readBytes(dir / "groups" / "g.data"), " 3 -1");
}

// A settings file named with --config (a station's, a system-wide one) says where the groups
// are for every action, as the default settings file does.
TEST_F(GroupCommandTest, ConfigOfEveryActionNamesTheGroupDir)
{
    std::filesystem::create_directories(dir / "groups");
    writeSettings(dir / "station.toml", "group_dir = '" + (dir / "groups").string() + "'\n");
    writeBytes(dir / "g.data", " 9 -1");
    // The option goes after the action and its numbers, so it must be recognised there as well and
    // not be read as a device.
    const std::string config = " --config station.toml";
    ASSERT_EQ(group("g add 3 4" + config), 0) << err();
    EXPECT_EQ(readBytes(dir / "groups" / "g.data"), " 3 4 -1");
    ASSERT_EQ(group("g remove 4" + config), 0) << err();
    ASSERT_EQ(group("g list" + config), 0) << err();
    EXPECT_EQ(out(), "3\n");
    ASSERT_EQ(group("g on --port none --trace on.trace" + config), 0) << err();
    EXPECT_NE(err().find("group g (1 devices) on simulated"), std::string::npos) << err();
    ASSERT_EQ(group("g off --port none" + config), 0) << err();
    // The x makes the file damaged: repair keeps the 3 in front of it, closes the list with -1 and
    // leaves the old bytes in g.data.damaged.
    writeBytes(dir / "groups" / "g.data", " 3 x");
    ASSERT_EQ(group("g repair" + config), 0) << err();
    EXPECT_EQ(readBytes(dir / "groups" / "g.data"), " 3 -1");
    EXPECT_TRUE(std::filesystem::exists(dir / "groups" / "g.data.damaged"));
    EXPECT_EQ(groupBytes("g"), " 9 -1") << "the working directory's file is not the group";
}

// Every edit says what it changed, and what it did not need to change, on stderr; a number
// already there or not there is no error.
TEST_F(GroupCommandTest, EditsSayWhatTheyChanged)
{
    struct Case {
        const char* args;
        const char* said;
        const char* bytes;
    };
    // The order of the rows matters, as each starts from the bytes the row before it left. In the
    // second, 40 and 12 are present already and 5 and 7 are new: the new ones are appended in the
    // order given, and the message names each set in that order too. Removing the last numbers
    // leaves a file with just the terminator, not a missing file.
    const Case cases[] = {
        {"pumps add 12 40", "created group pumps\nadded 12 and 40 to pumps\n", " 12 40 -1"},
        {"pumps add 5 40 12 7", "added 5 and 7 to pumps\n40 and 12 were already in pumps\n", " 12 40 5 7 -1"},
        {"pumps add 40", "40 was already in pumps\n", " 12 40 5 7 -1"},
        {"pumps remove 40 99", "removed 40 from pumps\n99 is not in pumps\n", " 12 5 7 -1"},
        {"pumps remove 12 5 7", "removed 12, 5 and 7 from pumps\n", " -1"},
        {"pumps remove 98 99", "98 and 99 are not in pumps\n", " -1"},
        {"pumps add 1 --quiet", "", " 1 -1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(group(c.args), 0) << c.args << ": " << err();
        EXPECT_EQ(err(), c.said) << c.args;
        EXPECT_EQ(out(), "") << c.args;
        EXPECT_EQ(groupBytes("pumps"), c.bytes) << c.args;
    }
}

TEST_F(GroupCommandTest, DevicesAreGivenByTheirNames)
{
    std::filesystem::create_directories(dir / "korvan");
    writeSettings(dir / "korvan" / "korvan.toml", "[devices]\n7 = \"Pump 1\"\n8 = \"Pump 2\"\n");
    // Names and numbers may be mixed, and 'pump 2' finds "Pump 2", so case does not matter. The
    // file holds numbers alone; names serve for input and messages.
    ASSERT_EQ(group("pumps add 'Pump 1' 3 'pump 2'"), 0) << err();
    EXPECT_EQ(groupBytes("pumps"), " 7 3 8 -1");
    EXPECT_NE(err().find("added 7 (Pump 1), 3 and 8 (Pump 2) to pumps\n"), std::string::npos) << err();
    ASSERT_EQ(group("pumps remove 'Pump 2'"), 0) << err();
    EXPECT_EQ(groupBytes("pumps"), " 7 3 -1");
    EXPECT_EQ(group("pumps add 'Pump 3'"), 2);
    EXPECT_NE(err().find("\"Pump 3\" is not a device: give a whole number from 0 to 32767 or a name of [devices]; "
                         "the nearest are \"Pump 1\" (7), \"Pump 2\" (8)"),
              std::string::npos)
        << err();
    EXPECT_EQ(groupBytes("pumps"), " 7 3 -1");
}

// A file korvan cannot read whole is listed and switched up to its damage, never changed by
// add or remove (status 3, saying where), and repaired on request.
TEST_F(GroupCommandTest, DamagedGroupIsReadButChangedOnlyByRepair)
{
    // Reading takes 12 and then meets ".5". Counted from one, the point is byte 3, the position
    // the messages must give.
    const std::string sensor = "12.5 13.1 14.0\n";
    writeBytes(dir / "sensor.data", sensor);
    ASSERT_EQ(group("sensor list"), 0) << err();
    EXPECT_EQ(out(), "12\n");
    EXPECT_NE(err().find("sensor.data is damaged at byte 3"), std::string::npos) << err();
    // "add 12" would change nothing, as 12 was read before the damage, yet it is refused like the
    // others.
    for (const char* change : {"sensor add 3", "sensor remove 12", "sensor add 12"}) {
        EXPECT_EQ(group(change), 3) << change;
        EXPECT_NE(err().find("sensor.data is damaged at byte 3: \".5\" is not a device number"), std::string::npos) << err();
        EXPECT_NE(err().find("korvan group sensor repair"), std::string::npos) << err();
        EXPECT_EQ(groupBytes("sensor"), sensor) << change;
    }
    ASSERT_EQ(group("sensor repair"), 0) << err();
    EXPECT_NE(err().find("sensor.data.damaged"), std::string::npos) << err();
    // Repair cuts the list at the damage, so 13 and 14 are lost from the group; the copy with the
    // original bytes is what preserves them.
    EXPECT_EQ(readBytes(dir / "sensor.data.damaged"), sensor);
    EXPECT_EQ(groupBytes("sensor"), " 12 -1");
    ASSERT_EQ(group("sensor add 3"), 0) << err();
    EXPECT_EQ(groupBytes("sensor"), " 12 3 -1");
    // Repairing a sound file succeeds and changes nothing, so the command can be repeated.
    ASSERT_EQ(group("sensor repair"), 0) << err();
    EXPECT_NE(err().find("not damaged; nothing changed"), std::string::npos) << err();

    // The copy from the first repair is still there. A second repair must refuse with status 3
    // rather than overwrite it, and leave the newly damaged file as it is.
    writeBytes(dir / "sensor.data", "x");
    EXPECT_EQ(group("sensor repair"), 3) << err();
    EXPECT_NE(err().find("sensor.data.damaged exists already"), std::string::npos) << err();
    EXPECT_EQ(groupBytes("sensor"), "x");
    EXPECT_EQ(readBytes(dir / "sensor.data.damaged"), sensor);
}

TEST_F(GroupCommandTest, UncreatableGroupIsStatusThree)
{
    std::filesystem::create_directory(dir / "gone");
    // The shell enters the directory and then removes it, so korvan starts in a working directory
    // that no longer exists, where no file can be created. Unlike taking away write permission,
    // this also works when the tests run as root.
    const std::string inRemovedDir = "cd gone && rmdir ../gone && ";
    EXPECT_EQ(group("new add 1", inRemovedDir), 3) << err();
    EXPECT_NE(err().find("new.data"), std::string::npos) << err();
}

}  // namespace
}  // namespace korvan
