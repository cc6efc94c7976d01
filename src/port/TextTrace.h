// The text trace (--trace FILE): the line "# korvan port trace 1", then one line "T V" for
// every write, T the microseconds on the clock in use right after the write, V the byte in
// decimal. `korvan decode` reads it back.
#pragma once

#include <memory>
#include <variant>

#include "port/TraceFile.h"
#include "port/TraceSink.h"

namespace korvan {

inline constexpr const char* kTextTraceHeader = "# korvan port trace 1";

class TextTrace final : public TraceSink {
public:
    // The trace at path ("-": standard output), refused when that is one of the kept files.
    static std::variant<std::unique_ptr<TextTrace>, PortError> create(const std::string& path,
                                                                 const std::vector<KeptFile>& kept = {});

    std::optional<PortError> record(std::int64_t timeUs, std::uint8_t value) override;
    void emergencyZero(std::int64_t timeUs) noexcept override;

private:
    using TraceSink::TraceSink;
    bool writeLine(std::int64_t timeUs, std::uint8_t value) noexcept;
};

}  // namespace korvan
