// The files the traces (--trace, --vcd) must never be written over: the settings, the audit
// log, every group file in the group directory, and each other. Compared as files (device
// and inode), so no other name or link for them gets past.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/port_options.h"
#include "port/TraceFile.h"

namespace korvan::cli {

// The settings, the audit log and the group files, as they are now; none when the options
// name no trace (the group directory is then not read).
std::vector<KeptFile> keptFiles(const PortOptions& options);

// What is wrong with the traces the options name, if anything.
std::optional<std::string> traceOutputsError(const PortOptions& options);

}  // namespace korvan::cli
