// Reading a trace back for `korvan decode`: a text trace (first line "# korvan port trace
// 1") or a Value Change Dump, told apart by their content. A VCD gives the value of its
// 8-bit `data` wire at every change, or, without one, the value made of its single-bit wires
// d0..d7 at every time stamp. Times come out in microseconds whatever the timescale.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "port/ParallelPort.h"

namespace korvan {

struct TraceSample {
    std::int64_t timeUs;
    std::uint8_t value;
    bool operator==(const TraceSample&) const = default;
};

std::variant<std::vector<TraceSample>, PortError> readTrace(std::string_view text);

}  // namespace korvan
