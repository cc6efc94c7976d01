// The `sim` backend: the receiver model in place of the equipment. Every write goes to a
// Receiver at the time of the clock in use; each decoded command is reported as
// "device N on" / "device N off", each rejected pulse as "receiver: ...". Reports go to
// stderr unless a test hands in its own sink. It also keeps the state of every device.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "port/ParallelPort.h"
#include "port/Receiver.h"

namespace korvan {

class SimPort final : public ParallelPort {
public:
    using Report = std::function<void(const std::string&)>;

    explicit SimPort(Report report = {});

    std::optional<PortError> write(std::uint8_t value) override;
    std::string name() const override { return "sim"; }
    bool emergencyZero() noexcept override { return true; }

    // The state the receiver last switched the device to, if it ever did.
    std::optional<bool> deviceOn(int device) const;

private:
    Report report_;
    Receiver receiver_;
    std::map<int, bool> devices_;
};

}  // namespace korvan
