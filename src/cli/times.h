// Times on the command line: when `korvan log --since TIME` and `--until TIME` start and end,
// a record's time, and times shown to the operator.
//
// TIME is one of
//   2026-12-22                 local midnight of that day
//   2026-12-22T06:27[:49[.123]] (or with a space for the T) local time
//   ... followed by Z or +01:00 / -0500: that zone instead of local time
//   30s, 15m, 2h, 3d, 1w       that long ago
//   now, today, yesterday      today and yesterday are local midnight
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvan::cli {

// Milliseconds since 1970 (UTC) for TIME, with `nowMs` as now; none when it is not a TIME.
std::optional<long long> parseTime(std::string_view text, long long nowMs);

// Milliseconds since 1970 for a record's time (2026-12-22T06:27:49.123Z); none if malformed.
std::optional<long long> recordTimeMs(std::string_view text);

// Local time, to the second: 2026-12-22 07:27:49.
std::string localTime(long long unixMs);

long long nowMs();

}  // namespace korvan::cli
