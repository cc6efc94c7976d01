/*
 * Runs the korvan program as a user's shell would and checks what its command line accepts,
 * refuses and says. A test makes a directory with work, hands it to runIn with an argument line,
 * and judges the Outcome that comes back: exit status, standard output and standard error. Most
 * cases are table rows fed to parameterised tests: options on either side of the command, options
 * that do not fit, mistyped or incomplete lines, and help. work has to come before runIn, because
 * the shell line changes into the work directory and reads input.txt there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_fixture.h"

namespace korvan {
namespace {

// Runs korvan in one of several work directories of the test, each with its own settings,
// state and runtime directories, and a file input.txt on its standard input.
class CommandLineTest : public KorvanRun {
protected:
    // Creates the directory called name below the test's own and returns its path for runIn and
    // whatItDid. Every call writes the same files, so two runs in two such directories differ only
    // in their arguments. What is put in work/ also turns up in the listing of whatItDid.
    std::string work(const std::string& name)
    {
        const std::string d = path(name);
        std::filesystem::create_directories(d + "/work");
        std::filesystem::create_directories(d + "/state");
        std::filesystem::create_directories(d + "/runtime");
        // The XDG base directory specification wants mode 0700 for a runtime directory, and
        // create_directories alone leaves the mode to the umask.
        std::filesystem::permissions(d + "/runtime", std::filesystem::perms::owner_all);
        // Lets a row choose the port through --config alone: SendConfig gives no --port and
        // expects "device 7 on simulated on none".
        std::ofstream(d + "/work/none.toml") << "port = \"none\"\n";
        // Replaces the whole mode with 0600, whatever the umask made of it.
        std::filesystem::permissions(d + "/work/none.toml", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_write);
        // Used in both directions: GroupAddConfig passes 'Pump 1' and expects device 7, while
        // StatusConfig and LogConfig start from device 7 in the log and expect the name.
        std::ofstream(d + "/work/names.toml") << "[devices]\n7 = \"Pump 1\"\n";
        std::filesystem::permissions(d + "/work/names.toml", std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_write);
        // Becomes the standard input of every run, so that a command which reads it gets this line
        // and then end of file instead of waiting at a terminal.
        std::ofstream(d + "/work/input.txt") << "secret\n";
        // The group g of the group rows, which expect device 5 from it. MisplacedOption compares
        // the same bytes afterwards, to see that a refused group command left the group alone.
        std::ofstream(d + "/work/g.data") << " 5 -1";
        // The two records differ in hour, device, command and origin, so that each filter row
        // picks out exactly one: --device 8 and --since 06:30Z the second, --until 06:30Z and
        // --origin 'group pumps' the first.
        std::ofstream(d + "/work/given.log")
            << "2026-12-22T06:00:00.000Z device=7 command=on origin=\"group pumps\" backend=\"sim\" user=\"op\" pid=1 "
               "outcome=\"simulated\"\n"
               "2026-12-22T07:00:00.000Z device=8 command=off origin=\"panel\" backend=\"sim\" user=\"op\" pid=2 "
               "outcome=\"simulated\"\n";
        // DecodeStats expects a command pulse of 50000 from this trace. Because of its extension,
        // whatItDid decodes it in every listing as well.
        std::ofstream(d + "/work/given.trace") << "# korvan port trace 1\n0 1\n50000 0\n51000 2\n52000 0\n"
                                                  "92000 4\n142000 0\n";
        return d;
    }

    // Runs korvan in d/work, so relative file names in args are looked up and created there. args
    // goes into the shell line as it stands: a row must quote a value with a space itself, and may
    // use shell syntax such as $(printf ...). HOME and the XDG variables point into d in place of
    // the tester's own directories.
    Outcome runIn(const std::string& d, const std::string& args) const
    {
        // The output files lie in d and not in d/work, otherwise whatItDid would list them among
        // the files the run left.
        const std::string line = "cd " + d + "/work && HOME=" + d + " XDG_STATE_HOME=" + d + "/state XDG_CONFIG_HOME=" +
                                 d + "/config XDG_RUNTIME_DIR=" + d + "/runtime " + KORVAN_BINARY + " " + args +
                                 " <input.txt >" + d + "/out.txt 2>" + d + "/err.txt";
        const int status = std::system(line.c_str());
        // std::system returns a wait status, from which the exit code can be taken only after a
        // normal exit. Anything else becomes -1, which is neither the 0 nor the 2 that the tests
        // ask for.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(d + "/out.txt"), read(d + "/err.txt")};
    }

    // What a run did: its status, its output and the files it left, traces as decoded.
    std::string whatItDid(const std::string& d, const Outcome& outcome) const
    {
        // The labels tie an expected text to its place. "stdout:\n2026-12-22T07" matches only at
        // the very start of the output, and a row that goes on to "\nstderr:" also proves that no
        // second record followed.
        std::string text = "status " + std::to_string(outcome.status) + "\nstdout:\n" + outcome.out + "stderr:\n" +
                           outcome.err + "files:\n";
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(d + "/work"))
            files.push_back(entry.path());
        // directory_iterator promises no order; without sorting, two equal directories could give
        // different texts.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string name = file.filename().string();
            // Written for a .toml too, although its contents are left out: PasswdConfig looks for
            // just "p.toml:" to see that the file was made.
            text += name + ":\n";
            // Decoding is another korvan run in the same d and overwrites out.txt and err.txt.
            // That does no harm to outcome, which already holds the first run's output as strings.
            if (file.extension() == ".trace" || file.extension() == ".vcd")
                text += runIn(d, "decode --stats " + name).out;
            else if (file.extension() != ".toml")  // a password hash has a random salt
                text += read(file.string()) + "\n";
        }
        return text;
    }
};

// One option of one command, with evidence that it worked. The evidence is needed because an
// option ignored in both places would also give two equal runs.
struct Placement {
    const char* name;
    const char* command;  // with its arguments
    const char* option;   // with its value
    const char* effect;   // what the option does, seen in what the run did; "!TEXT": TEXT is gone
};

// GoogleTest finds this overload by the argument's type and uses it in its messages; without it a
// failing row would be shown as the raw bytes of the struct.
void PrintTo(const Placement& c, std::ostream* os) { *os << c.name; }

class OptionPlacement : public CommandLineTest, public ::testing::WithParamInterface<Placement> {};

// Compares, for SendPort, "--port sim send 7 on --virtual-clock" with "send 7 on --virtual-clock
// --port sim". Status, output, messages and files must all agree, and the option's effect must be
// visible.
TEST_P(OptionPlacement, MeansTheSameBeforeAndAfterTheCommand)
{
    const Placement& c = GetParam();
    // Two directories, so that files and state left by the first run cannot change what the second
    // one does.
    const std::string before = work("before");
    const std::string after = work("after");
    const std::string optionFirst = whatItDid(before, runIn(before, std::string(c.option) + " " + c.command));
    const std::string optionLast = whatItDid(after, runIn(after, std::string(c.command) + " " + c.option));
    EXPECT_EQ(optionFirst, optionLast);
    const std::string effect = c.effect;
    // For "!simulated on" the text "simulated on" must not occur, which is how the --quiet rows
    // show that a message was held back.
    if (effect.starts_with("!"))
        EXPECT_EQ(optionLast.find(effect.substr(1)), std::string::npos) << optionLast;
    else
        EXPECT_NE(optionLast.find(effect), std::string::npos) << optionLast;
    // Two runs refused in the same words are equal, and a "!" row finds its text gone from them
    // too. Ruling out status 2 keeps such a pair from passing.
    EXPECT_EQ(optionLast.find("status 2"), std::string::npos) << optionLast;
}

// The option under test stands alone in its column, and everything else the run needs is part of
// the command. The virtual clock rows can expect exact figures, with +0 in the last four columns,
// where 7 and 5 follow the device number. The lambda turns name into the end of the test's name,
// so a name must be unique in its table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryOption, OptionPlacement,
    ::testing::Values(
        Placement{"SendConfig", "send 7 on --virtual-clock", "--config none.toml", "device 7 on simulated on none"},
        Placement{"SendPort", "send 7 on --virtual-clock", "--port sim", "device 7 on simulated on sim"},
        Placement{"SendTrace", "send 7 on --port none --virtual-clock", "--trace t.trace", "t.trace:\n0.000000 device 7 on"},
        Placement{"SendVcd", "send 7 on --port none --virtual-clock", "--vcd t.vcd", "t.vcd:\n0.000000 device 7 on"},
        Placement{"SendVerbose", "send 7 on --port none --virtual-clock", "--verbose", "korvan: port none"},
        Placement{"SendVirtualClock", "send 7 on --port none --trace t.trace", "--virtual-clock", "units pulse          7     1000       +0       +0       +0       +0"},
        Placement{"SendQuiet", "send 7 on --port none", "--quiet", "!simulated on"},
        Placement{"SendQuietShort", "send 7 on --port none", "-q", "!simulated on"},
        Placement{"GroupConfig", "group g on --virtual-clock", "--config none.toml", "simulated on none"},
        Placement{"GroupPort", "group g on --virtual-clock", "--port sim", "simulated on sim"},
        Placement{"GroupTrace", "group g on --port none --virtual-clock", "--trace t.trace", "t.trace:\n0.000000 device 5 on"},
        Placement{"GroupVcd", "group g off --port none --virtual-clock", "--vcd t.vcd", "t.vcd:\n0.000000 device 5 off"},
        Placement{"GroupVerbose", "group g on --port none --virtual-clock", "--verbose", "korvan: port none"},
        Placement{"GroupVirtualClock", "group g on --port none --trace t.trace", "--virtual-clock", "units pulse          5     1000       +0       +0       +0       +0"},
        Placement{"GroupQuiet", "group new add 3", "--quiet", "!created group"},
        Placement{"GroupAddConfig", "group g add 'Pump 1'", "--config names.toml", "added 7 (Pump 1) to g"},
        Placement{"StatusBackend", "status --audit-log given.log", "--backend ieee1284", "no commands recorded on \"ieee1284\""},
        Placement{"StatusConfig", "status --audit-log given.log", "--config names.toml", "     7  Pump 1  on"},
        Placement{"LogConfig", "log --audit-log given.log", "--config names.toml", "outcome=\"simulated\" name=\"Pump 1\"\n"},
        Placement{"PasswdConfig", "passwd", "--config p.toml", "p.toml:\n"},
        Placement{"PasswdQuiet", "passwd --config p.toml", "--quiet", "!password set"},
        Placement{"DecodeStats", "decode given.trace", "--stats", "command pulse        1    50000"},
        Placement{"StatusAuditLog", "status", "--audit-log given.log", "  group pumps  "},
        Placement{"LogAuditLog", "log", "--audit-log given.log", "stdout:\n2026-12-22T06:00:00.000Z device=7"},
        Placement{"LogDevice", "log --audit-log given.log", "--device 8", "stdout:\n2026-12-22T07:00:00.000Z device=8 command=off origin=\"panel\" backend=\"sim\" user=\"op\" pid=2 outcome=\"simulated\"\nstderr:"},
        Placement{"LogSince", "log --audit-log given.log", "--since 2026-12-22T06:30Z", "stdout:\n2026-12-22T07:00:00.000Z device=8 command=off origin=\"panel\" backend=\"sim\" user=\"op\" pid=2 outcome=\"simulated\"\nstderr:"},
        Placement{"LogUntil", "log --audit-log given.log", "--until 2026-12-22T06:30Z", "stdout:\n2026-12-22T06:00:00.000Z device=7 command=on origin=\"group pumps\" backend=\"sim\" user=\"op\" pid=1 outcome=\"simulated\"\nstderr:"},
        Placement{"LogOrigin", "log --audit-log given.log", "--origin 'group pumps'", "stdout:\n2026-12-22T06:00:00.000Z device=7 command=on origin=\"group pumps\" backend=\"sim\" user=\"op\" pid=1 outcome=\"simulated\"\nstderr:"}),
    [](const auto& info) { return std::string(info.param.name); });

// An option that cannot go with the command, and the complete first line expected on standard
// error.
struct Misplaced {
    const char* name;
    const char* command;
    const char* option;
    const char* message;
};

void PrintTo(const Misplaced& c, std::ostream* os) { *os << c.name; }

class MisplacedOption : public CommandLineTest, public ::testing::WithParamInterface<Misplaced> {};

// A refusal has to come before any work is done, wherever the option stands. Many rows therefore
// carry --trace t.trace or --config p.toml, so that a run which went ahead would betray itself by
// a file.
TEST_P(MisplacedOption, IsRefusedInBothPlacesNamingItAndNothingRuns)
{
    const Misplaced& c = GetParam();
    // One directory serves both orders, since a refused run must leave it as it was; a file left
    // by the first order makes the second fail as well.
    const std::string d = work("run");
    for (const std::string& args : {std::string(c.option) + " " + c.command, std::string(c.command) + " " + c.option}) {
        const Outcome outcome = runIn(d, args);
        EXPECT_EQ(outcome.status, 2) << args;
        // Only the first line is compared, so further lines may follow it. Without any line feed
        // find returns npos, and substr then yields the whole text.
        EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.message) << args;
        EXPECT_EQ(outcome.out, "") << args;
        EXPECT_FALSE(std::filesystem::exists(d + "/work/t.trace")) << args;
        // The rows about a settings file that does not exist name p.toml as well: the refused run
        // must not create it either.
        EXPECT_FALSE(std::filesystem::exists(d + "/work/p.toml")) << args;
        EXPECT_EQ(read(d + "/work/g.data"), " 5 -1") << args;
    }
}

// Besides options of other commands, the rows cover options that exclude each other, group actions
// that send nothing, a settings file that is not there, and --version beside a command. In the two
// --headless rows the command column holds only options, so their messages start with "korvan:"
// and no command name.
INSTANTIATE_TEST_SUITE_P(
    Options, MisplacedOption,
    ::testing::Values(
        Misplaced{"ScaleWithSend", "send 7 on --port none --trace t.trace", "--scale 2",
                  "korvan send: --scale means nothing for send (it is an option of the console)"},
        Misplaced{"HeadlessWithGroup", "group g on --port none --trace t.trace", "--headless",
                  "korvan group: --headless means nothing for group (it is an option of the console)"},
        Misplaced{"StatsWithSend", "send 7 on --port none --trace t.trace", "--stats",
                  "korvan send: --stats means nothing for send (it is an option of decode)"},
        Misplaced{"PortWithDecode", "decode given.trace", "--port none",
                  "korvan decode: --port means nothing for decode (it is an option of the console, send, group, doctor and serve)"},
        Misplaced{"TraceWithPasswd", "passwd --config p.toml", "--trace t.trace",
                  "korvan passwd: --trace means nothing for passwd (it is an option of the console, send, group and serve)"},
        Misplaced{"ConfigWithDoctor", "doctor", "--config p.toml",
                  "korvan doctor: --config means nothing for doctor (it is an option of the console, passwd, send, "
                  "group, status, log and serve)"},
        Misplaced{"QuietWithDecode", "decode given.trace", "--quiet",
                  "korvan decode: --quiet means nothing for decode (it is an option of passwd, send and group)"},
        Misplaced{"AuditLogWithSend", "send 7 on --port none --trace t.trace", "--audit-log given.log",
                  "korvan send: --audit-log means nothing for send (it is an option of status and log)"},
        Misplaced{"DeviceWithStatus", "status", "--device 7",
                  "korvan status: --device means nothing for status (it is an option of log)"},
        Misplaced{"ScaleWithHeadless", "--headless --script s.script --port none --trace t.trace", "--scale 2",
                  "korvan: --scale goes only with a window, not with --headless (its pictures are 640 x 480)"},
        Misplaced{"FullscreenWithHeadless", "--headless --script s.script --port none --trace t.trace", "--fullscreen",
                  "korvan: --fullscreen goes only with a window, not with --headless"},
        Misplaced{"TraceWithGroupAdd", "group g add 3", "--trace t.trace",
                  "korvan group: --trace goes only with on and off (add sends nothing)"},
        Misplaced{"PortWithGroupList", "group g list", "--port sim",
                  "korvan group: --port goes only with on and off (list sends nothing)"},
        Misplaced{"MissingSettingsFileWithGroupRemove", "group g remove 5", "--config p.toml",
                  "korvan group: --config: there is no settings file \"p.toml\""},
        Misplaced{"MissingSettingsFile", "send 7 on --port none --trace t.trace", "--config p.toml",
                  "korvan send: --config: there is no settings file \"p.toml\""},
        Misplaced{"VersionWithSend", "send 7 on --port none --trace t.trace", "--version",
                  "korvan send: --version stands alone: korvan --version"}),
    [](const auto& info) { return std::string(info.param.name); });

// A complete argument line, tried once as written; unlike in Misplaced, the place of the mistake
// is part of the case.
struct Mistake {
    const char* name;
    const char* args;
    const char* message;  // the first line on stderr
};

void PrintTo(const Mistake& c, std::ostream* os) { *os << c.name; }

class CommandLineMistake : public CommandLineTest, public ::testing::WithParamInterface<Mistake> {};

// Checks the exact first line, then that no foreign wording shows and that standard output stays
// empty, so that a script reading it never takes an error for a result.
TEST_P(CommandLineMistake, IsSaidInKorvansWordsWithStatus2)
{
    const std::string d = work("run");
    const Outcome outcome = runIn(d, GetParam().args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), GetParam().message) << outcome.err;
    // Searched in all of standard error, not only its first line. The search minds case and whole
    // phrases: 'unexpected argument "7"' does not contain "not expected".
    for (const char* leak : {"is required", "not expected", "Run with --help", "TEXT", "INT", KORVAN_BINARY})
        EXPECT_EQ(outcome.err.find(leak), std::string::npos) << leak << " in\n" << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

// args is shell text: '' passes an empty argument, and the printf in EscapeInAValue makes a real
// Escape byte, which the message must show as the four characters \x1b. The hints follow near
// misses: "sned" is one swap from "send", "--trac" one insertion from "--trace". "of" is one edit
// from both "off" and "on", and off is expected. UnknownOption is offered --scale although send
// does not take that option.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineMistake,
    ::testing::Values(
        Mistake{"UnknownCommand", "frobnicate", "korvan: unknown command \"frobnicate\"; the commands are help, passwd, send, group, decode, status, log, doctor, serve"},
        Mistake{"MistypedCommand", "sned 7 on", "korvan: unknown command \"sned\" (did you mean send?); the commands are help, passwd, send, group, decode, status, log, doctor, serve"},
        Mistake{"UnknownOption", "send 7 on --sclae 2", "korvan send: unknown option \"--sclae\" (did you mean --scale?)"},
        Mistake{"MistypedOption", "send 7 on --trac t.trace", "korvan send: unknown option \"--trac\" (did you mean --trace?)"},
        Mistake{"MissingDevice", "send", "korvan send: DEVICE is missing: devices (numbers from 0 to 32767, or names of [devices]) in the order to send, or all for devices 0 to 19; then on or off"},
        Mistake{"MissingCommand", "send 7", "korvan send: COMMAND is missing: on or off, after the devices"},
        Mistake{"MissingGroupName", "group", "korvan group: NAME is missing: the group's name: 1 to 9 characters"},
        Mistake{"MissingFile", "decode",
                "korvan decode: FILE is missing: a text trace (--trace) or a VCD (--vcd), or - for standard input"},
        Mistake{"CommandTwice", "send 7 on off", "korvan send: \"on\" is a command, not a device: give the devices, then one on or off"},
        Mistake{"OnlyTheCommand", "send on", "korvan send: DEVICE is missing: give the devices before on or off"},
        Mistake{"AllWithOthers", "send 7 all on", "korvan send: all (devices 0 to 19) stands alone: korvan send all on"},
        Mistake{"ArgumentToTheConsole", "-- 7", "korvan: unexpected argument \"7\""},
        Mistake{"MissingValue", "send 7 on --port", "korvan send: --port needs a value: --port BACKEND"},
        Mistake{"EmptyValue", "send 7 on --port=", "korvan send: --port needs a value, not an empty one: --port BACKEND"},
        Mistake{"EmptyValueApart", "log --since ''", "korvan log: --since needs a value, not an empty one: --since TIME"},
        Mistake{"HelpOfTwoCommands", "help send group", "korvan: help takes one command's name at most (\"group\" is one too many): korvan help send"},
        Mistake{"ValueOfAFlag", "send 7 on --quiet=yes", "korvan send: --quiet takes no value (\"yes\" given)"},
        Mistake{"GivenTwice", "--port none send 7 on --port sim", "korvan send: --port is given twice, as \"none\" and as \"sim\": give it once"},
        Mistake{"UnknownBackend", "send 7 on --port lpt1", "korvan send: --port: unknown port backend \"lpt1\": give auto, sim, none, ieee1284:NAME or gpio:CHIP:A,B,C"},
        Mistake{"MistypedBackend", "send 7 on --port sym", "korvan send: --port: unknown port backend \"sym\" (did you mean sim?): give auto, sim, none, ieee1284:NAME or gpio:CHIP:A,B,C"},
        Mistake{"BareRealPort", "send 7 on --port parport0", "korvan send: --port: unknown port backend \"parport0\" (did you mean ieee1284:parport0?): give auto, sim, none, ieee1284:NAME or gpio:CHIP:A,B,C"},
        Mistake{"EscapeInAValue", "send 7 on --port \"$(printf 'a\\033b')\"", "korvan send: --port: unknown port backend \"a\\x1bb\": give auto, sim, none, ieee1284:NAME or gpio:CHIP:A,B,C"},
        Mistake{"GpioTwoLines", "send 7 on --port gpio:gpiochip0:17,27", "korvan send: --port: \"gpio:gpiochip0:17,27\": three lines are wanted, for D0, D1 and D2, not 2 (gpio:CHIP:A,B,C or gpio:NAME,NAME,NAME, then any of :active-low, :consumer=NAME)"},
        Mistake{"MistypedOnOff", "send 7 onn --port none", "korvan send: \"onn\" is not a command (did you mean on?): give on or off"},
        Mistake{"MistypedAction", "group g of", "korvan group: \"of\" is not an action (did you mean off?): give list, on, off, add, remove or repair"},
        Mistake{"ScaleNotANumber", "--scale big", "korvan: --scale: \"big\" is not a window scale: give a whole number from 1 to 16"},
        Mistake{"ScaleTooLarge", "--scale 17", "korvan: --scale: \"17\" is not a window scale: give a whole number from 1 to 16"},
        Mistake{"HeadlessWithoutScript", "--headless", "korvan: --headless needs --script FILE, the input script"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameter is a command's name, or "" for korvan itself.
class CommandHelp : public CommandLineTest, public ::testing::WithParamInterface<const char*> {};

// Asks for the same help in three ways, --help after the command, help before it and -h before it,
// and wants one text from all of them.
TEST_P(CommandHelp, NamesKorvanWithReadableWordsAndAnExample)
{
    const std::string d = work("run");
    const std::string command = GetParam();
    const std::string name = command.empty() ? "korvan" : "korvan " + command;
    // For the empty command this is " --help"; the shell drops the leading space, as it drops the
    // trailing one of "help " and "-h " below.
    const Outcome help = runIn(d, command + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind from position 0 can match only at the start, so 0 means that the text begins this way.
    // The space after the name keeps a longer name from passing.
    EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Example"), std::string::npos) << help.out;
    for (const char* leak : {"TEXT", "INT", "REQUIRED", "Needs", "Positionals", "SUBCOMMAND", KORVAN_BINARY})
        EXPECT_EQ(help.out.find(leak), std::string::npos) << leak << " in\n" << help.out;
    EXPECT_EQ(runIn(d, "help " + command).out, help.out);
    EXPECT_EQ(runIn(d, "-h " + command).out, help.out);
}

// A test name may not be empty, so the row for "" is called korvan; its first character is the
// terminating zero, which selects that branch.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandHelp,
                         ::testing::Values("", "passwd", "send", "group", "decode", "status", "log", "doctor", "serve"),
                         [](const auto& info) { return info.param[0] ? std::string(info.param) : std::string("korvan"); });

// Compares only the start of the line, so the test holds for any version number.
TEST_F(CommandLineTest, VersionSucceeds)
{
    const std::string d = work("run");
    const Outcome version = runIn(d, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("korvan ", 0), 0u) << version.out;
}

// The word after --trace is a file name even when it looks like an option or a command.
TEST_F(CommandLineTest, AValueMayStartWithADashOrNameACommand)
{
    const std::string d = work("run");
    // The "=" ties the value to its option, so that "-send" is not left standing as an argument of
    // its own; the send after it is the command.
    const Outcome send = runIn(d, "--trace=-send send 7 on --port none --virtual-clock");
    EXPECT_EQ(send.status, 0) << send.err;
    EXPECT_TRUE(std::filesystem::exists(d + "/work/-send"));
    // The first group is the trace file, the second the command, and g the group it switches on.
    const Outcome group = runIn(d, "--trace group group g on --port none --virtual-clock");
    EXPECT_EQ(group.status, 0) << group.err;
    // Decoding the file called group shows that it received the trace, with the one device of g in
    // it.
    EXPECT_EQ(runIn(d, "decode group").out, "0.000000 device 5 on\n");
}

}  // namespace
}  // namespace korvan
