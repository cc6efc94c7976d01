// A test's own audit log, where korvan looks for it, with a record of each kind of outcome.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "run_fixture.h"

namespace korvan {

class AuditLogRun : public KorvanRun {
protected:
    // In the order written: an earlier version's record, then ON, OFF, simulated, failed,
    // a line that is not a record, a skipped entry, and the guardian's zeroing.
    static constexpr const char* kMixedLog =
        "2026-12-21T23:59:01.123Z device 7 on (panel) sent\n"
        "2026-12-22T06:00:00.000Z device=7 command=off origin=\"group pumps\" backend=\"ieee1284:parport0\" "
        "user=\"op\" pid=42 outcome=\"sent\"\n"
        "2026-12-22T06:01:00.000Z device=3 command=on origin=\"command line\" backend=\"sim\" user=\"op\" pid=43 "
        "outcome=\"simulated\"\n"
        "2026-12-22T06:02:00.000Z device=5 command=on origin=\"all\" backend=\"ieee1284:parport0\" user=\"op\" "
        "pid=44 outcome=\"failed: timing disturbed (units gap 2600 us)\"\n"
        "damaged line\n"
        "2026-12-22T06:03:00.000Z device=-2 command=on origin=\"group pumps\" backend=\"ieee1284:parport0\" "
        "user=\"op\" pid=45 outcome=\"skipped: negative device number\"\n"
        "2026-12-22T06:04:00.000Z device=12 command=on origin=\"panel\" backend=\"ieee1284:parport0\" user=\"op\" "
        "pid=46 outcome=\"sent on the second try\"\n"
        "2026-12-22T06:05:00.000Z device=12 command=off origin=\"panel\" backend=\"ieee1284:parport0\" "
        "user=\"op\" pid=47 outcome=\"zeroed by the guardian: the sender died mid-sequence\"\n";

    void writeLog(const std::string& text) const
    {
        std::filesystem::create_directories(path("state/korvan"));
        std::ofstream(path("state/korvan/commands.log")) << text;
    }

    // korvan with local time as UTC, so that the times shown are the same everywhere.
    Outcome korvanUtc(const std::string& args) const { return shell("TZ=UTC " + std::string(KORVAN_BINARY) + " " + args); }
};

}  // namespace korvan
