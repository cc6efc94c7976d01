// The command line's account of a sequence, shared by `korvan send` and `korvan group`:
// each command that failed or was skipped on stderr, then the confirmation, which says
// "sent" only of commands that reached real equipment in time ("simulated" on sim and
// none), a trace that ended early, and the exit status.
#pragma once

#include <span>
#include <string>

#include "sending/protocol.h"
#include "port/ParallelPort.h"

namespace korvan::cli {

// `who` names the command ("korvan send"), `what` the sequence ("device 7 on"). The
// confirmation goes to stderr, as every message does, and not at all when quiet. Returns 0
// when every command went out in time and every trace is whole, else 3.
int reportSend(const std::string& who, const std::string& what, Command command, const SendResult& result,
               const ParallelPort& port, bool quiet);

// A trace that ended before the writes did (its reader stopped taking it) is told on
// stderr; then an exit status of 0 becomes 3, as for any output that could not be written.
int reportTraces(const std::string& who, const ParallelPort& port, int status);

// Commands whose port did not open were asked for all the same: each device's gets its
// audit record, failed, with why (numbers that name no device are left out, as a sequence
// skips them).
void auditUnopened(std::span<const int> devices, Command command, const std::string& origin,
                   const std::string& backend, const PortError& error);

}  // namespace korvan::cli
