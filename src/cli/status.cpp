// korvan status: for every device the audit log mentions, the last command korvan sent it,
// its outcome, when and from where. The receiver never answers, so the state shown is
// assumed from what was sent, and the output says so. Streams the log: memory grows with
// the number of devices (at most 65536 per backend), never with the log's length.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/audit_input.h"
#include "cli/commands.h"
#include "cli/times.h"
#include "store/AuditLogReader.h"

namespace korvan::cli {
namespace {

constexpr int kUsageStatus = 2;
constexpr int kWriteStatus = 3;

struct StatusOptions {
    std::string auditLog;
};

// What the device is assumed to be after its last command: the command when the lines carried
// it (or the receiver model took it), unknown when it failed or was cut off, "-" when it was
// skipped and so never sent.
std::string assumedState(const AuditRecord& record)
{
    const std::string command = record.on ? "on" : "off";
    if (record.outcome == kOutcomeSent || record.outcome == kOutcomeSentOnSecondTry ||
        record.outcome == kOutcomeSimulated)
        return command;
    if (record.outcome.starts_with(kOutcomeSkippedPrefix))
        return "-";
    return "unknown";
}

std::string shownTime(const std::string& recordTime)
{
    const std::optional<long long> ms = recordTimeMs(recordTime);
    return ms ? localTime(*ms) : recordTime;
}

// Columns padded to their widest cell; the device numbers right-aligned.
void printTable(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    for (const auto& row : rows) {
        std::string line = std::string(widths[0] - row[0].size(), ' ') + row[0];
        for (std::size_t i = 1; i < row.size(); ++i) {
            line += "  " + row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - row[i].size(), ' ');
        }
        std::printf("%s\n", line.c_str());
    }
}

int runStatus(const StatusOptions& options)
{
    const AuditInput input(options.auditLog);
    if (input.missing()) {
        std::fprintf(stderr, "korvan status: no commands recorded yet (no audit log %s)\n", input.name().c_str());
        return 0;
    }
    if (!input.ok()) {
        std::fprintf(stderr, "korvan status: %s\n", input.error().c_str());
        return kUsageStatus;
    }

    // The last record of each device on each backend (device numbers are per receiver). The
    // log is appended in the order of sending, so the line last written is the last command,
    // whatever the clock said at the time.
    std::map<std::pair<int, std::string>, AuditRecord> last;
    AuditLogReader reader(input.fd());
    while (std::optional<AuditRecord> record = reader.next())
        last.insert_or_assign({record->device, record->backend}, std::move(*record));
    const bool complete = input.finish("status", reader);
    if (last.empty()) {
        std::fprintf(stderr, "korvan status: no commands recorded yet in %s\n", input.name().c_str());
        return complete ? 0 : kUsageStatus;
    }

    std::printf("Assumed states: the last command korvan sent to each device on each backend (the receiver\n"
                "never answers, so what the equipment did is not known). Times are local.\n\n");
    std::vector<std::vector<std::string>> rows = {
        {"device", "state", "command", "when", "origin", "backend", "user", "outcome"}};
    for (const auto& [key, record] : last)
        rows.push_back({std::to_string(record.device), assumedState(record), record.on ? "on" : "off",
                        shownTime(record.time), record.origin, record.backend.empty() ? "-" : record.backend,
                        record.user.empty() ? "-" : record.user, record.outcome});
    printTable(rows);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "korvan status: cannot write the states: %s\n", std::strerror(errno));
        return kWriteStatus;
    }
    return complete ? 0 : kUsageStatus;
}

}  // namespace

void addStatusCommand(CLI::App& app, Runner& run)
{
    auto options = std::make_shared<StatusOptions>();
    auto* sub = app.add_subcommand("status", "what korvan last sent to each device, from the audit log");
    addAuditLogOption(*sub, options->auditLog);
    sub->footer("Examples:\n"
                "  korvan status\n"
                "  korvan status --audit-log /var/lib/korvan/commands.log");
    sub->callback([&run, options] { run = [options] { return runStatus(*options); }; });
}

}  // namespace korvan::cli
