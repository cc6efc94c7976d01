// One record of the audit log, and its one-line form. Every sender writes it (the console,
// `korvan send`, `korvan group`, a station, the guardian) and `korvan status` and
// `korvan log` read it back:
//
//   2026-12-22T06:27:49.123Z device=7 command=on origin="group pumps" backend="ieee1284:parport0" user="op" pid=4242 outcome="sent"
//
// The fields come in this order, one space apart: the UTC time with milliseconds, then
// key=value pairs. Numbers and on/off stand bare; texts are always in double quotes, with
// \" for a quote, \\ for a backslash and \xNN (two lower-case hex digits) for every byte
// outside printable ASCII, so a record is one line of ASCII whatever an origin or a message
// holds. Readers take the keys in any order and skip keys they do not know, so later
// versions may add fields at the end.
//
// Records of earlier versions ("TIME device 7 on (panel) sent") are read too, with an
// empty backend and user and pid 0.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan {

// The outcomes with fixed words; the others are "failed: WHY" and "skipped: WHY".
inline constexpr std::string_view kOutcomeSent = "sent";
inline constexpr std::string_view kOutcomeSentOnSecondTry = "sent on the second try";
inline constexpr std::string_view kOutcomeSimulated = "simulated";
inline constexpr std::string_view kOutcomeZeroedByGuardian = "zeroed by the guardian: the sender died mid-sequence";
inline constexpr std::string_view kOutcomeFailedPrefix = "failed: ";
inline constexpr std::string_view kOutcomeSkippedPrefix = "skipped: ";

struct AuditRecord {
    std::string time;     // 2026-12-22T06:27:49.123Z
    int device = 0;
    bool on = false;
    std::string origin;   // panel, all, group NAME, command line, mqtt CLIENT
    std::string backend;  // ieee1284:parport0, sim, none
    std::string user;
    long pid = 0;
    std::string outcome;  // one of the outcomes above

    bool operator==(const AuditRecord&) const = default;
};

// The record as one line, without the line break.
std::string formatAuditRecord(const AuditRecord& record);

// The record a line holds (with or without its line break); none for a line that is not one.
std::optional<AuditRecord> parseAuditRecord(std::string_view line);

// Where the next record's time stands in line at `from` or after (npos: nowhere): how a
// reader finds the record joined to the end of one that was cut short.
std::size_t nextRecordStart(std::string_view line, std::size_t from);

// The time as records write it: UTC, milliseconds, for the given milliseconds since 1970.
std::string auditTime(long long unixMs);

}  // namespace korvan
