// korvan status: for every device the audit log mentions, the last command korvan sent it,
// its outcome, when and from where: the real ports' devices first, then apart those of the
// rehearsal backends (sim, none), or those of one backend (--backend). The receiver never
// answers, so the state shown is assumed from what was sent, and the output says so. Names
// from [devices] stand beside the numbers. Streams the log: memory grows with the number of
// devices (at most 65536 per backend), never with the log's length.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/audit_input.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/device_names.h"
#include "cli/messages.h"
#include "cli/times.h"
#include "store/AuditLogReader.h"

namespace korvan::cli {
namespace {

constexpr int kUsageStatus = 2;
constexpr int kWriteStatus = 3;

struct StatusOptions {
    std::string auditLog;
    std::string backend;
    std::string config;
};

// Backends that switch no equipment: their commands are rehearsals.
bool isRehearsal(const std::string& backend) { return backend == "sim" || backend == "none"; }

// The backend as given, or its kind: "ieee1284" is every ieee1284:NAME.
bool backendMatches(const std::string& backend, const std::string& wanted)
{
    return backend == wanted || (backend.starts_with(wanted) && backend[wanted.size()] == ':');
}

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

using Rows = std::vector<std::vector<std::string>>;

Rows tableOf(const std::vector<const AuditRecord*>& records, const DeviceNames& names)
{
    const bool named = std::any_of(records.begin(), records.end(),
                                   [&names](const AuditRecord* r) { return names.contains(r->device); });
    Rows rows = {{"device", "state", "command", "when", "origin", "backend", "user", "outcome"}};
    if (named)
        rows.front().insert(rows.front().begin() + 1, "name");
    for (const AuditRecord* record : records) {
        std::vector<std::string> row = {std::to_string(record->device), assumedState(*record), record->on ? "on" : "off",
                                        shownTime(record->time), record->origin,
                                        record->backend.empty() ? "-" : record->backend,
                                        record->user.empty() ? "-" : record->user, record->outcome};
        if (named) {
            const auto name = names.find(record->device);
            row.insert(row.begin() + 1, name == names.end() ? "-" : name->second);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int runStatus(const StatusOptions& options)
{
    const SettingsResult settings = readSettings(options.config);
    if (!settings) {
        std::fprintf(stderr, "korvan status: %s\n", settings.error.c_str());
        return kUsageStatus;
    }
    const DeviceNames& names = settings.settings->devices;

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
    std::set<std::string> backends;
    AuditLogReader reader(input.fd());
    while (std::optional<AuditRecord> record = reader.next()) {
        backends.insert(record->backend.empty() ? "-" : record->backend);
        if (options.backend.empty() || backendMatches(record->backend, options.backend))
            last.insert_or_assign({record->device, record->backend}, std::move(*record));
    }
    const bool complete = input.finish("status", reader);
    if (last.empty()) {
        if (options.backend.empty() || backends.empty())
            std::fprintf(stderr, "korvan status: no commands recorded yet in %s\n", input.name().c_str());
        else {
            std::string seen;
            for (const std::string& backend : backends)
                seen += (seen.empty() ? "" : ", ") + backend;
            std::fprintf(stderr, "korvan status: no commands recorded on %s in %s (its backends: %s)\n",
                         quote(options.backend).c_str(), input.name().c_str(), seen.c_str());
        }
        return complete ? 0 : kUsageStatus;
    }

    std::vector<const AuditRecord*> real;
    std::vector<const AuditRecord*> rehearsals;
    for (const auto& [key, record] : last)
        (options.backend.empty() && isRehearsal(record.backend) ? rehearsals : real).push_back(&record);

    std::printf("Assumed states: the last command korvan sent to each device on each backend (the receiver\n"
                "never answers, so what the equipment did is not known). Times are local.\n");
    if (!real.empty()) {
        std::printf("\n");
        printTable(tableOf(real, names));
    }
    if (!rehearsals.empty()) {
        std::printf("\nRehearsals on sim and none (no equipment was switched):\n\n");
        printTable(tableOf(rehearsals, names));
    }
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
    sub->add_option("--backend", options->backend,
                    "only the devices of this backend: ieee1284:NAME, gpio:CHIP:A,B,C, sim or none (ieee1284 or gpio: every port of that kind)")
        ->type_name("BACKEND");
    addConfigOption(*sub, options->config);
    addAuditLogOption(*sub, options->auditLog);
    sub->footer("The real ports' devices come first, the rehearsals on sim and none apart after them;\n"
                "names from the settings' [devices] stand beside the numbers.\n"
                "\n"
                "Examples:\n"
                "  korvan status\n"
                "  korvan status --backend ieee1284:parport0\n"
                "  korvan status --audit-log /var/lib/korvan/commands.log");
    sub->callback([&run, options] { run = [options] { return runStatus(*options); }; });
}

}  // namespace korvan::cli
