// The audit log that `korvan status` and `korvan log` read: --audit-log FILE ("-" for
// standard input), else the program's own log. Opened without hanging on a FIFO or a device.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "store/AuditLogReader.h"

namespace korvan::cli {

void addAuditLogOption(CLI::App& command, std::string& file);

class AuditInput {
public:
    // Opens the log; see ok(), missing() and error().
    explicit AuditInput(const std::string& file);
    ~AuditInput();
    AuditInput(const AuditInput&) = delete;
    AuditInput& operator=(const AuditInput&) = delete;

    bool ok() const { return fd_ >= 0; }
    // The program's own log does not exist yet: nothing was ever sent (not an error).
    bool missing() const { return missing_; }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }
    int fd() const { return fd_; }

    // After reading: a warning on stderr about lines that were not records or a read error;
    // false after a read error.
    bool finish(const char* command, const AuditLogReader& reader) const;

private:
    std::string name_;
    int fd_ = -1;
    bool owned_ = false;
    bool missing_ = false;
    std::string error_;
};

}  // namespace korvan::cli
