// The text trace (--trace FILE): the line "# korvan port trace 1", on the real clock the
// comment "# wall clock at time 0: 2026-12-22T06:27:49.123456Z" (UTC), so that the traces of
// several processes lie on one time axis, then one line "T V" for every write, T the
// microseconds on the clock in use right after the write, V the byte in decimal. `korvan
// decode` reads it back, comments skipped.
#pragma once

#include <memory>
#include <variant>

#include "port/TraceFile.h"
#include "port/TraceSink.h"

namespace korvan {

inline constexpr const char* kTextTraceHeader = "# korvan port trace 1";
inline constexpr const char* kWallClockComment = "# wall clock at time 0: ";

class TextTrace final : public TraceSink {
public:
    // The trace at path ("-": standard output), refused when that is one of the kept files.
    // wallClockAtZeroUs: the microseconds since the Unix epoch at the trace's time 0, when
    // the trace's times are on the real clock.
    static std::variant<std::unique_ptr<TextTrace>, PortError> create(
        const std::string& path, const std::vector<KeptFile>& kept = {},
        std::optional<std::int64_t> wallClockAtZeroUs = std::nullopt);

    std::optional<PortError> record(std::int64_t timeUs, std::uint8_t value) override;
    void emergencyZero(std::int64_t timeUs) noexcept override;

private:
    using TraceSink::TraceSink;
    bool writeLine(std::int64_t timeUs, std::uint8_t value) noexcept;
};

}  // namespace korvan
