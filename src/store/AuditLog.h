// The audit log: every command, one record a line (the format is in AuditRecord.h),
// appended to $XDG_STATE_HOME/korvan/commands.log (~/.local/state/korvan/commands.log by
// default). `korvan status` and `korvan log` read it back.
//
// The log is a regular file of its own: a FIFO, a device, a directory or a symbolic link
// in its place is not written (it is opened without following links and without blocking,
// then checked). A log that cannot be written is reported on stderr once and never stops
// a sequence.
#pragma once

#include <cstdint>
#include <string>

#include "store/AuditRecord.h"

namespace korvan {

class AuditLog {
public:
    explicit AuditLog(std::string path);
    ~AuditLog();
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    // $XDG_STATE_HOME/korvan/commands.log, or ~/.local/state/korvan/commands.log.
    static std::string defaultPath();

    // Appends the record as one line, in one write.
    void append(const AuditRecord& record);
    // How long the log is now (0 when it cannot be opened).
    std::int64_t size();

    const std::string& path() const { return path_; }

private:
    bool open();
    void complain(const std::string& what);

    std::string path_;
    int fd_ = -1;
    bool complained_ = false;
};

// A record of a command this process handled: the time now, the real user (by name, else
// by number) and the process id filled in.
AuditRecord auditRecordNow(int device, bool on, std::string origin, std::string backend, std::string outcome);

// Whether a record of process `pid` stands in the log at path after its first `from` bytes.
bool recordedSince(const std::string& path, std::int64_t from, long pid);

// The program's log, at defaultPath() (followed when XDG_STATE_HOME changes).
AuditLog& auditLog();

}  // namespace korvan
