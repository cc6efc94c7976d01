// The audit log: every command sent, one line each, appended to
// $XDG_STATE_HOME/korvan/commands.log (~/.local/state/korvan/commands.log by default):
//
//   2026-12-21T23:59:01.123Z device 7 on (command line) sent
//   2026-12-21T23:59:02.456Z device 3 off (group lab) failed: cannot write the trace ...
//
// Times are UTC. A log that cannot be written is reported on stderr once and never stops
// a sequence.
#pragma once

#include <optional>
#include <string>

#include "port/ParallelPort.h"

namespace korvan {

class AuditLog {
public:
    explicit AuditLog(std::string path);
    ~AuditLog();
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    // $XDG_STATE_HOME/korvan/commands.log, or ~/.local/state/korvan/commands.log.
    static std::string defaultPath();

    void record(int device, bool on, const std::string& origin, const std::optional<PortError>& failure);

private:
    friend AuditLog& auditLog();
    bool open();
    void complain(const std::string& what);

    std::string path_;
    int fd_ = -1;
    bool complained_ = false;
};

// The program's log, at defaultPath() (followed when XDG_STATE_HOME changes).
AuditLog& auditLog();

}  // namespace korvan
