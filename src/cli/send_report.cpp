/*
 * Turns the outcome of a send into messages and an exit status, and records in the audit log
 * devices whose port did not open. reportSend first words the result of the sequence, then lets
 * reportTraces raise a success to a failure if a trace is incomplete. Status 0 means delivered
 * with complete traces; failures found here give 3.
 */
#include "cli/send_report.h"

#include <algorithm>
#include <cstdio>

#include "cli/messages.h"
#include "sending/troubleReport.h"
#include "store/AuditLog.h"

namespace korvan::cli {

namespace {

long count(const SendResult& result, CommandResult::Outcome outcome)
{
    return std::count_if(result.commands.begin(), result.commands.end(),
                         [outcome](const CommandResult& c) { return c.outcome == outcome; });
}

// The checks run from worst to best: no usable port, then a sequence not delivered, then success.
// Troubles are reported before delivery is judged, so they are told even when the send succeeded.
// quiet reaches only the final confirmation.
int reportSequence(const std::string& who, const std::string& what, Command command, const SendResult& result,
                   const ParallelPort& port, bool quiet)
{
    using Outcome = CommandResult::Outcome;
    if (result.portFailure) {
        std::fprintf(stderr, "%s: %s NOT sent: %s\n", who.c_str(), what.c_str(), result.portFailure->message.c_str());
        return 3;
    }
    reportTroubles(result, command, who);
    const long failed = count(result, Outcome::failed);
    const long skipped = count(result, Outcome::skipped);
    // The summary is for several commands; a single one gets none here. With 5 commands, 2 failed
    // and 1 skipped, it reads "2 of 5 commands failed, 1 skipped".
    if (!result.delivered()) {
        if (result.commands.size() > 1)
            std::fprintf(stderr, "%s: %s NOT sent: %ld of %zu commands failed%s\n", who.c_str(), what.c_str(),
                         failed, result.commands.size(),
                         skipped > 0 ? (", " + std::to_string(skipped) + " skipped").c_str() : "");
        return 3;
    }
    std::string line = what;
    if (port.reachesEquipment())
        line += " sent on " + port.name();
    else
        line += " simulated on " + port.name() + (port.name() == "sim" ? " (the receiver model)" : "") +
                ": no equipment was switched";
    // Counts commands that took exactly two tries. One of three gives "; 1 on the second try"; a
    // lone command gets the wording without a number.
    const long retried = std::count_if(result.commands.begin(), result.commands.end(),
                                       [](const CommandResult& c) { return c.tries == 2; });
    if (retried > 0)
        line += result.commands.size() == 1
                    ? "; on the second try (the first try's timing was disturbed)"
                    : "; " + std::to_string(retried) + " on the second try (the first try's timing was disturbed)";
    if (skipped > 0)
        line += "; " + std::to_string(skipped) + " skipped";
    confirm(quiet, line);
    return 0;
}

}  // namespace

int reportSend(const std::string& who, const std::string& what, Command command, const SendResult& result,
               const ParallelPort& port, bool quiet)
{
    // The inner call is evaluated first, so the sequence's messages come before the one about
    // traces.
    return reportTraces(who, port, reportSequence(who, what, command, result, port, quiet));
}

int reportTraces(const std::string& who, const ParallelPort& port, int status)
{
    const std::optional<std::string> incomplete = port.tracesIncomplete();
    if (!incomplete)
        return status;
    std::fprintf(stderr, "%s: %s\n", who.c_str(), incomplete->c_str());
    // An incomplete trace spoils a success but does not replace an earlier failure status.
    return status == 0 ? 3 : status;
}

void auditUnopened(std::span<const int> devices, Command command, const std::string& origin,
                   const std::string& backend, const PortError& error)
{
    // Keeps the message up to the first "; ", so "busy; try later" is recorded as "busy". Without
    // that separator find returns npos and the whole message is kept.
    const std::string why = "failed: the port did not open: " + error.message.substr(0, error.message.find("; "));
    // One record for each device, in the order given; negative numbers are passed over.
    for (const int device : devices)
        if (device >= 0)
            auditLog().append(auditRecordNow(device, command == Command::On, origin, backend, why));
}

}  // namespace korvan::cli
