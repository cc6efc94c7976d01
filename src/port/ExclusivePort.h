// The port as one sender among several sees it: each sequence first takes the port's lock
// (waiting as the settings allow, see PortLock.h), then the backend's own begin (the claim
// of a real port); its end gives both back. The lock's mark tells each sequence whether the
// one before it was ended by its sender. The operator sees the backend's own name.
#pragma once

#include <memory>

#include "port/ParallelPort.h"
#include "port/PortLock.h"

namespace korvan {

class ExclusivePort final : public ParallelPort {
public:
    ExclusivePort(std::unique_ptr<ParallelPort> port, std::unique_ptr<PortLock> lock, PortLock::Wait wait);

    std::optional<PortError> write(std::uint8_t value) override { return port_->write(value); }
    std::string name() const override { return port_->name(); }
    bool reachesEquipment() const override { return port_->reachesEquipment(); }
    bool emergencyZero() noexcept override { return port_->emergencyZero(); }
    std::optional<PortError> begin() override;
    void end() override;
    void abandon() override;
    bool lastStateUnknown() const override { return lastStateUnknown_; }
    std::optional<std::string> tracesIncomplete() const override { return port_->tracesIncomplete(); }

private:
    std::unique_ptr<ParallelPort> port_;
    std::unique_ptr<PortLock> lock_;
    PortLock::Wait wait_;
    bool lastStateUnknown_ = false;
};

}  // namespace korvan
