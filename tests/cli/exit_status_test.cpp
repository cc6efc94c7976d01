/*
 * Holds korvan's real exit statuses against the two places that document them. The man page and
 * the README are each parsed into a map from command to its set of statuses. Every case then runs
 * one command line in a prepared directory, compares the status with the expected one, and looks
 * it up in both maps. A new status therefore needs a row in both documents as well as a case here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "run_fixture.h"

namespace korvan {
namespace {

using Statuses = std::map<std::string, std::set<int>>;

// The man page's EXIT STATUS table: its rows are "COMMAND<tab>STATUS<tab>...".
Statuses manPageStatuses()
{
    std::ifstream in(KORVAN_SOURCE_DIR "/doc/korvan.1");
    Statuses statuses;
    bool inTable = false;
    for (std::string line; std::getline(in, line);) {
        if (line == ".TS" || line == ".TE") {
            // .TS opens a table and .TE closes it, so rows count only between the two.
            inTable = line == ".TS";
            continue;
        }
        std::smatch row;
        // The first column may hold neither a tab nor a backslash, so a row whose command is
        // written with roff escapes is passed over. The second must be a number, optionally
        // followed by +N, which leaves out heading rows.
        if (inTable && std::regex_match(line, row, std::regex("([^\\t\\\\]+)\\t([0-9]+(\\+N)?)\\t.*")))
            statuses[row[1]].insert(std::stoi(row[2]));  // 128+N as 128
    }
    return statuses;
}

// The README's table of statuses: "| `COMMAND` | 0, 2, 3 |".
Statuses readmeStatuses()
{
    std::ifstream in(KORVAN_SOURCE_DIR "/README.md");
    Statuses statuses;
    for (std::string line; std::getline(in, line);) {
        std::smatch row;
        // The command may stand in backquotes or without them, and may contain parentheses, as
        // "(the console)" does. Rows of other tables drop out unless their second column is made
        // of digits, N, plus signs, commas and spaces.
        if (!std::regex_match(line, row, std::regex("\\| `?([a-z() ]+?)`? \\| ([0-9N+, ]+) \\|.*")))
            continue;
        std::istringstream list(row[2].str());
        // stoi skips the space after a comma and stops at the first character that is no digit:
        // "0, 2, 128+N" gives 0, 2 and 128.
        for (std::string status; std::getline(list, status, ',');)
            statuses[row[1]].insert(std::stoi(status));
    }
    return statuses;
}

// One command line and the status it must end with. The command has to be spelled as in the
// tables, because it is the key looked up in both maps.
struct Exit {
    const char* name;
    const char* command;  // as the tables name it
    // Placed inside the single quotes of sh -c, so it cannot contain a single quote itself.
    const char* line;     // korvan's arguments and redirections
    int status;           // -1: whatever the machine gives, as long as it is documented
};

// GoogleTest finds this by its name and prints the case's name in place of the struct's raw bytes.
void PrintTo(const Exit& c, std::ostream* os) { *os << c.name; }

class ExitStatus : public KorvanRun, public ::testing::WithParamInterface<Exit> {
protected:
    void SetUp() override
    {
        // The override replaces the base's SetUp, so the base's has to be called by hand.
        KorvanRun::SetUp();
        std::filesystem::copy_file(KORVAN_SOURCE_DIR "/tests/scenarios/settings.toml", path("login.toml"));
        // Replaces the mode copied from the source tree, leaving read and write for the owner
        // alone.
        std::filesystem::permissions(path("login.toml"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
        // A console script that presses escape. The idle script only waits, and the misspelt word
        // in the bad one is deliberate: its case expects status 2.
        std::ofstream(path("escape.script")) << "wait 1000\nkey esc\nwait 500\n";
        std::ofstream(path("idle.script")) << "wait 1000\n";
        std::ofstream(path("bad.script")) << "wiat 1000\n";
        // The file of group g: device 5, then the -1 that ends the list.
        std::ofstream(path("g.data")) << " 5 -1";
        // Two traces for decode: this one is accepted with status 0, while the short one, which
        // ends after its first pulse, is rejected with status 1.
        std::ofstream(path("good.trace")) << "# korvan port trace 1\n0 1\n50000 0\n51000 2\n52000 0\n92000 4\n142000 0\n";
        std::ofstream(path("short.trace")) << "# korvan port trace 1\n0 1\n5000 0\n";
        std::ofstream(path("plain.file")) << "hello\n";
        std::filesystem::create_directories(path("state/korvan"));
        // One complete record, for device 7, the number the LogPrinted case filters on.
        std::ofstream(path("state/korvan/commands.log"))
            << "2026-12-22T06:00:00.000Z device=7 command=on origin=\"panel\" backend=\"sim\" user=\"op\" pid=1 "
               "outcome=\"simulated\"\n";
    }
};

TEST_P(ExitStatus, IsTheOneDocumentedInTheManPageAndTheReadme)
{
    const Exit& c = GetParam();
    // A shell of its own, so that the case's own redirections (stdout to /dev/full) hold.
    const Outcome run = shell("sh -c 'SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=" + dir_ + " " + KORVAN_BINARY + " " + c.line + "'");
    // The doctor case has -1, as its result depends on the machine; the lookup in both documents
    // below still applies to it.
    if (c.status >= 0) {
        EXPECT_EQ(run.status, c.status) << run.err;
    }
    const int status = run.status;
    for (const auto& [where, statuses] : {std::pair{"man page", manPageStatuses()}, std::pair{"README", readmeStatuses()}}) {
        // contains has to come first, because at throws for a command the table lacks.
        const bool documented = statuses.contains(c.command) && statuses.at(c.command).contains(status);
        EXPECT_TRUE(documented) << "the " << where << " lists no status " << run.status << " for " << c.command;
    }
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. Some files are absent on purpose, such as missing.trace and missing.toml. Writing
// to /dev/full fails with "no space left", which is how the cannot-write cases for status and log
// reach status 3.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, ExitStatus,
    ::testing::Values(
        Exit{"Version", "any", "--version", 0},
        Exit{"Help", "any", "help send", 0},
        Exit{"UnknownCommand", "any", "sned 7 on", 2},
        Exit{"ConsoleExitPath", "(the console)", "--headless --script escape.script --config login.toml --port none", 0},
        Exit{"ConsoleNoMouse", "(the console)", "--headless --script idle.script --config login.toml --port none --no-mouse", 1},
        Exit{"ConsoleNoPassword", "(the console)", "--headless --script idle.script --config plain.toml --port none", 2},
        Exit{"ConsoleBadScript", "(the console)", "--headless --script bad.script --config login.toml --port none", 2},
        Exit{"ConsoleNoPort", "(the console)", "--headless --script idle.script --config login.toml --port ieee1284:nosuch", 3},
        Exit{"ConsoleScriptRanOut", "(the console)", "--headless --script idle.script --config login.toml --port none", 124},
        Exit{"PasswdSet", "passwd", "passwd --config new.toml <plain.file", 0},
        Exit{"PasswdNothingRead", "passwd", "passwd --config new.toml </dev/null", 2},
        Exit{"PasswdCannotWrite", "passwd", "passwd --config /proc/korvan.toml <plain.file", 3},
        Exit{"SendSent", "send", "send 7 on --port sim --virtual-clock", 0},
        Exit{"SendBadDevice", "send", "send 40000 on --port sim", 2},
        Exit{"SendNoPort", "send", "send 7 on --port ieee1284:nosuch", 3},
        Exit{"GroupListed", "group", "group g list", 0},
        Exit{"GroupMissing", "group", "group h list", 2},
        Exit{"GroupNoPort", "group", "group g on --port ieee1284:nosuch", 3},
        Exit{"DecodeAccepted", "decode", "decode good.trace", 0},
        Exit{"DecodeRejected", "decode", "decode short.trace", 1},
        Exit{"DecodeMissing", "decode", "decode missing.trace", 2},
        Exit{"StatusPrinted", "status", "status", 0},
        Exit{"StatusUnreadable", "status", "status --audit-log state", 2},
        Exit{"StatusCannotWrite", "status", "status >/dev/full", 3},
        Exit{"LogPrinted", "log", "log --device 7", 0},
        Exit{"LogBadTime", "log", "log --since 2q", 2},
        Exit{"LogCannotWrite", "log", "log >/dev/full", 3},
        Exit{"Doctor", "doctor", "doctor", -1},
        Exit{"ServeMissingSettings", "serve", "serve --config missing.toml", 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
