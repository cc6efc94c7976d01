// The `none` backend: writes go nowhere. Useful with --trace or --vcd, to produce a pulse
// train on a machine without a port and without the receiver model's reports.
#pragma once

#include "port/ParallelPort.h"

namespace korvan {

class NullPort final : public ParallelPort {
public:
    std::optional<PortError> write(std::uint8_t) override { return std::nullopt; }
    std::string name() const override { return "none"; }
    bool emergencyZero() noexcept override { return true; }
};

}  // namespace korvan
