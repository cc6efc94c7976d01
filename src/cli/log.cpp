// korvan log [--device N|NAME] [--since TIME] [--until TIME] [--origin O]: the audit log's
// records that match, oldest first, one line each in the log's own format (earlier versions'
// records rewritten in it), so the output is itself an audit log. A device that [devices]
// names has its name as one more field at the end (name="Pump 1"), which readers skip.
// Streams: any size of log.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "cli/audit_input.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/device_names.h"
#include "cli/messages.h"
#include "cli/times.h"
#include "store/AuditLogReader.h"
#include "store/printableText.h"

namespace korvan::cli {
namespace {

// Status 2 covers bad options, unusable settings and a log that cannot be opened or does not
// finish well; 3 is for output that cannot be written.
constexpr int kUsageStatus = 2;
constexpr int kWriteStatus = 3;

// The options as typed, where an empty text means not given. runLog() turns them into a Filter.
struct LogOptions {
    std::string device;
    std::string since;
    std::string until;
    std::string origin;
    std::string auditLog;
    std::string config;
};

// The conditions a record must meet, all of them together. A field left unset or empty lets every
// record pass.
struct Filter {
    std::optional<int> device;
    std::optional<long long> sinceMs;
    std::optional<long long> untilMs;
    std::string origin;

    // The origin as given, or its first word: "group" is every group, "mqtt" every client.
    bool originMatches(const std::string& origin) const
    {
        // Once equality is ruled out, an origin that starts with the filter is longer than it, so
        // the index is in range. "group" matches "group pumps", with a space at index 5, but
        // "group pump" does not, as index 10 holds an "s".
        return this->origin.empty() || origin == this->origin ||
               (origin.starts_with(this->origin) && origin[this->origin.size()] == ' ');
    }

    bool matches(const AuditRecord& record) const
    {
        if (device && record.device != *device)
            return false;
        if (!originMatches(record.origin))
            return false;
        // The time is parsed only when there is a bound. A record whose time cannot be read passes
        // without bounds and is left out with them. The start is included and the end is not, so
        // two ranges that meet at one time share no record.
        if (sinceMs || untilMs) {
            const std::optional<long long> at = recordTimeMs(record.time);
            if (!at || (sinceMs && *at < *sinceMs) || (untilMs && *at >= *untilMs))
                return false;
        }
        return true;
    }
};

int usage(const std::string& message)
{
    std::fprintf(stderr, "korvan log: %s\n", message.c_str());
    return kUsageStatus;
}

// An empty result means either that the option was not given or that it is wrong. Only the second
// sets error, so callers must test error and not the result.
std::optional<long long> timeOption(const char* option, const std::string& text, std::string& error)
{
    if (text.empty())
        return std::nullopt;
    const std::optional<long long> at = parseTime(text, nowMs());
    if (!at)
        error = std::string(option) + ": " + quote(text) +
                " is not a time: give a date and time (2026-12-22, 2026-12-22T06:30, with Z or +01:00 for "
                "another zone than local time), a time ago (30m, 2h, 3d, 1w), today or yesterday";
    return at;
}

int runLog(const LogOptions& options)
{
    const SettingsResult settings = readSettings(options.config);
    if (!settings)
        return usage(settings.error);
    const DeviceNames& names = settings.settings->devices;

    Filter filter;
    if (!options.device.empty()) {
        // Records keep what was asked for, negative numbers too.
        const NamedDevice named = namedDevice(options.device, names, -32768);
        if (!named.device)
            return usage("--device: " + named.error);
        filter.device = named.device;
    }
    std::string error;
    filter.sinceMs = timeOption("--since", options.since, error);
    // Parsed only if --since was good, so that its message is not overwritten.
    if (error.empty())
        filter.untilMs = timeOption("--until", options.until, error);
    if (!error.empty())
        return usage(error);
    filter.origin = options.origin;

    const AuditInput input(options.auditLog);
    // A log that does not exist yet is no failure: the status is 0, the note goes to standard
    // error, and standard output stays empty.
    if (input.missing()) {
        std::fprintf(stderr, "korvan log: no commands recorded yet (no audit log %s)\n", input.name().c_str());
        return 0;
    }
    if (!input.ok())
        return usage(input.error());

    AuditLogReader reader(input.fd());
    while (const std::optional<AuditRecord> record = reader.next()) {
        if (!filter.matches(*record))
            continue;
        const auto name = names.find(record->device);
        // The line is put together in full first, so a single fwrite() takes it and a short count
        // shows that some of it was not accepted.
        const std::string line = formatAuditRecord(*record) +
                                 (name == names.end() ? std::string() : " name=" + quotedText(name->second)) + "\n";
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) {
            std::fprintf(stderr, "korvan log: cannot write the records: %s\n", std::strerror(errno));
            return kWriteStatus;
        }
    }
    // Output is buffered, so a full disk may show only here. Without this test records could be
    // lost and the status still be 0.
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "korvan log: cannot write the records: %s\n", std::strerror(errno));
        return kWriteStatus;
    }
    // Asked after the reader has reached its end. A false answer gives status 2 even though the
    // matching records are already printed.
    return input.finish("log", reader) ? 0 : kUsageStatus;
}

}  // namespace

void addLogCommand(CLI::App& app, Runner& run)
{
    // The options are held by a shared pointer because CLI11 fills them, and the job reads them,
    // after this function has returned.
    auto options = std::make_shared<LogOptions>();
    auto* sub = app.add_subcommand("log", "print the audit log's records of the commands sent, oldest first");
    sub->add_option("--device", options->device, "only the records of this device, by number or by name")
        ->type_name("N|NAME");
    sub->add_option("--since", options->since, "only records from TIME on (see the examples)")->type_name("TIME");
    sub->add_option("--until", options->until, "only records before TIME")->type_name("TIME");
    sub->add_option("--origin", options->origin,
                    "only records from this origin: panel, all, command line, group NAME (group: every group)")
        ->type_name("ORIGIN");
    addConfigOption(*sub, options->config);
    addAuditLogOption(*sub, options->auditLog);
    sub->footer("TIME: 2026-12-22, 2026-12-22T06:30[:15] (local time; add Z or +01:00 for another zone),\n"
                "30s, 15m, 2h, 3d or 1w ago, now, today or yesterday.\n"
                "\n"
                "Examples:\n"
                "  korvan log --device 7 --since today\n"
                "  korvan log --device \"Pump 1\"\n"
                "  korvan log --origin group --since 2h\n"
                "  korvan log --since 2026-12-01 --until 2026-12-22 --origin \"group pumps\"");
    // The callback only stores the job, so the log is not read while the command line is still
    // being parsed. The caller runs it afterwards and gets the exit status.
    sub->callback([&run, options] { run = [options] { return runLog(*options); }; });
}

}  // namespace korvan::cli
