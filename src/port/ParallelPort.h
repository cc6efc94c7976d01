// The parallel port's data register, as the program sees it: one byte written at a time,
// effective at once, never read back.
//
// Backends (chosen by name at run time, see openPort):
//   ieee1284:NAME  a real port through libieee1284 (for example ieee1284:parport0)
//   sim            the receiver model: decodes the pulse train as the equipment would
//   none           writes go nowhere (but to any trace)
//   auto           the first real port that opens and claims, else sim with a warning
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korvan {

struct PortError {
    std::string message;
};

class ParallelPort {
public:
    virtual ~ParallelPort() = default;
    ParallelPort() = default;
    ParallelPort(const ParallelPort&) = delete;
    ParallelPort& operator=(const ParallelPort&) = delete;

    // Writes the data lines. On failure says why.
    virtual std::optional<PortError> write(std::uint8_t value) = 0;
    // The backend's name as shown to the operator ("sim", "none", "ieee1284:parport0").
    virtual std::string name() const = 0;
};

}  // namespace korvan
