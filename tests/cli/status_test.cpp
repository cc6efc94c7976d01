/*
 * Checks the status command, which reads the audit log back and prints the last command recorded
 * for each device on each backend. Tests of content write a log, run status and compare its
 * tables, either exactly or with the column padding squeezed out by cells(). The parameterised
 * tests at the end leave the log out and check which sources status agrees to read. Throughout,
 * results belong on stdout and remarks about the log on stderr.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "audit_log_fixture.h"

namespace korvan {
namespace {

using StatusTest = AuditLogRun;

// The table's cells one space apart, for tests of what it says rather than of its layout.
std::string cells(const std::string& table)
{
    // A space is kept only after a character that is neither a space nor a newline, so "\n     7
    // on" becomes "\n7 on". Rows can then be searched for from their first cell, with the newline
    // marking the row's start.
    std::string out;
    for (const char c : table)
        if (c != ' ' || (!out.empty() && out.back() != ' ' && out.back() != '\n'))
            out += c;
    return out;
}

TEST_F(StatusTest, ShowsTheLastCommandOfEachDeviceAsAnAssumedState)
{
    writeLog(kMixedLog);
    // The table shows local times, so a comparison of the full text needs a fixed time zone.
    const Outcome status = korvanUtc("status");
    EXPECT_EQ(status.status, 0) << status.err;
    // Device 7 has two rows because states are kept per device and backend. The state follows from
    // the outcome: a command that was sent gives its own value, a failed or zeroed one leaves
    // "unknown", and a skipped one gives "-". Simulated commands go in a table of their own, so
    // that a rehearsal is not taken for switched equipment.
    EXPECT_EQ(status.out,
              "Assumed states: the last command korvan sent to each device on each backend (the receiver\n"
              "never answers, so what the equipment did is not known). Times are local.\n"
              "\n"
              "device  state    command  when                 origin       backend            user  outcome\n"
              "    -2  -        on       2026-12-22 06:03:00  group pumps  ieee1284:parport0  op    skipped: negative device number\n"
              "     5  unknown  on       2026-12-22 06:02:00  all          ieee1284:parport0  op    failed: timing disturbed (units gap 2600 us)\n"
              "     7  on       on       2026-12-21 23:59:01  panel        -                  -     sent\n"
              "     7  off      off      2026-12-22 06:00:00  group pumps  ieee1284:parport0  op    sent\n"
              "    12  unknown  off      2026-12-22 06:05:00  panel        ieee1284:parport0  op    zeroed by the guardian: the sender died mid-sequence\n"
              "\n"
              "Rehearsals on sim and none (no equipment was switched):\n"
              "\n"
              "device  state  command  when                 origin        backend  user  outcome\n"
              "     3  on     on       2026-12-22 06:01:00  command line  sim      op    simulated\n");
    // A line that cannot be parsed is counted and reported, but neither hides the other records
    // nor changes the status from 0.
    EXPECT_EQ(status.err, "korvan status: 1 line of " + path("state/korvan/commands.log") +
                              " is not an audit record (the first is line 5); skipped\n");
}

TEST_F(StatusTest, TheLineWrittenLastWinsEvenWhenTheClockWentBack)
{
    // The second record is an hour earlier by its time stamp but later in the file. Its "off" must
    // win, as the order of writing decides and not the clock.
    writeLog("2026-12-22T06:00:00.000Z device=7 command=on origin=\"panel\" backend=\"sim\" user=\"op\" pid=1 "
             "outcome=\"simulated\"\n"
             "2026-12-22T05:00:00.000Z device=7 command=off origin=\"panel\" backend=\"sim\" user=\"op\" pid=2 "
             "outcome=\"simulated\"\n");
    const Outcome status = korvanUtc("status");
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(cells(status.out).find("\n7 off off 2026-12-22 05:00:00 panel sim op simulated\n"), std::string::npos)
        << status.out;
}

TEST_F(StatusTest, ReadsWhatSendWrote)
{
    // Goes through a real send instead of a prepared log, so that the writer and the reader of the
    // format cannot drift apart unnoticed. The time is the current one and is left out of the
    // checks.
    ASSERT_EQ(korvan("send 9 on --port sim --virtual-clock --quiet").status, 0);
    const Outcome status = korvan("status");
    EXPECT_EQ(status.status, 0) << status.err;
    const std::string said = cells(status.out);
    EXPECT_NE(said.find("\n9 on on "), std::string::npos) << status.out;
    EXPECT_NE(said.find(" command line "), std::string::npos) << status.out;
}

// One backend's devices alone: by its name, or every port of a kind; the names of
// [devices] beside the numbers, in every table.
TEST_F(StatusTest, ShowsOneBackendWithTheDevicesNames)
{
    writeLog(kMixedLog);
    std::filesystem::create_directories(path("config/korvan"));
    // Device 5 gets no name on purpose: its row must show "-" in the name column.
    writeSettings("config/korvan/korvan.toml", "[devices]\n7 = \"Pump 1\"\n3 = \"Spare\"\n");
    // The full name and the bare kind must select the same rows, as the log's only ieee1284 port
    // is parport0.
    for (const char* backend : {"ieee1284:parport0", "ieee1284"}) {
        const Outcome status = korvanUtc(std::string("status --backend ") + backend);
        EXPECT_EQ(status.status, 0) << status.err;
        const std::string said = cells(status.out);
        EXPECT_NE(said.find("\ndevice name state command "), std::string::npos) << status.out;
        EXPECT_NE(said.find("\n7 Pump 1 off off 2026-12-22 06:00:00 group pumps ieee1284:parport0 "), std::string::npos)
            << status.out;
        EXPECT_NE(said.find("\n5 - unknown on "), std::string::npos) << status.out;
        EXPECT_EQ(said.find(" sim "), std::string::npos) << status.out;
        EXPECT_EQ(said.find("Rehearsals"), std::string::npos) << status.out;
    }
    const Outcome sim = korvanUtc("status --backend sim");
    // The row's position equals the total length minus its own only when it is the last thing
    // printed, so nothing may follow it.
    EXPECT_EQ(cells(sim.out).find("\n3 Spare on on 2026-12-22 06:01:00 command line sim op simulated\n"),
              cells(sim.out).size() - std::string("\n3 Spare on on 2026-12-22 06:01:00 command line sim op simulated\n").size())
        << "the only row: " << sim.out;

    // A backend without records is no error: the status is 0 and stdout stays empty, while stderr
    // names the backends the log does have.
    const Outcome none = korvanUtc("status --backend none");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no commands recorded on \"none\" in " + path("state/korvan/commands.log") +
                            " (its backends: -, ieee1284:parport0, sim)"),
              std::string::npos)
        << none.err;
}

// One source for the log and how status must answer. The arguments go through the shell, so a case
// may carry a redirection.
struct LogSource {
    const char* name;
    const char* args;
    int status;
    const char* err;  // the start of stderr
};

void PrintTo(const LogSource& c, std::ostream* os) { *os << c.name; }

class StatusSource : public AuditLogRun, public ::testing::WithParamInterface<LogSource> {};

TEST_P(StatusSource, IsReadOrRefusedWithoutHanging)
{
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    // Status has to recognise it without waiting, or the test would hang.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(path("dir"));
    const Outcome status = korvan(GetParam().args);
    EXPECT_EQ(status.status, GetParam().status) << status.err;
    // Compares the beginning only, so a message may go on with details such as the temporary path.
    EXPECT_EQ(status.err.rfind(GetParam().err, 0), 0u) << status.err;
}

// A missing log is fine when it is the default one, since nothing may have been sent yet, but
// gives status 2 when it was named with --audit-log. Likewise /dev/null is refused as a named file
// and accepted as standard input through "-".
INSTANTIATE_TEST_SUITE_P(
    Sources, StatusSource,
    ::testing::Values(
        LogSource{"NothingSentYet", "status", 0, "korvan status: no commands recorded yet (no audit log "},
        LogSource{"Device", "status --audit-log /dev/null", 2, "korvan status: the audit log /dev/null is not a regular file"},
        LogSource{"MissingGivenLog", "status --audit-log nowhere.log", 2, "korvan status: cannot read the audit log nowhere.log: No such file"},
        LogSource{"Fifo", "status --audit-log fifo", 2, "korvan status: the audit log fifo is not a regular file (use - to read a pipe)"},
        LogSource{"Directory", "status --audit-log dir", 2, "korvan status: the audit log dir is not a regular file"},
        LogSource{"StandardInput", "status --audit-log - </dev/null", 0, "korvan status: no commands recorded yet in standard input"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvan
