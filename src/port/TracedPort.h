// A backend with its traces: every successful write of the backend is recorded in each
// trace at the time read from the clock right after the write (in every trace, even when
// another one fails, so each trace's last record is what the port was last given). A trace
// whose reader stops taking it ends there without failing the write. The operator sees the
// backend's own name.
#pragma once

#include <memory>
#include <vector>

#include "port/ParallelPort.h"
#include "port/TraceSink.h"

namespace korvan {

class TracedPort final : public ParallelPort {
public:
    TracedPort(std::unique_ptr<ParallelPort> port, std::vector<std::unique_ptr<TraceSink>> traces);

    std::optional<PortError> write(std::uint8_t value) override;
    std::string name() const override { return port_->name(); }
    bool reachesEquipment() const override { return port_->reachesEquipment(); }
    bool emergencyZero() noexcept override;
    std::optional<PortError> begin() override { return port_->begin(); }
    void end() override { port_->end(); }
    std::optional<std::string> tracesIncomplete() const override;

private:
    std::unique_ptr<ParallelPort> port_;
    std::vector<std::unique_ptr<TraceSink>> traces_;
};

}  // namespace korvan
