/*
 * Forwards each write to the backend first and only then records it, so a write the backend
 * refused leaves no record in the traces.
 */
#include "port/TracedPort.h"

#include "platform/clock.h"

namespace korvan {

TracedPort::TracedPort(std::unique_ptr<ParallelPort> port, std::vector<std::unique_ptr<TraceSink>> traces)
    : port_(std::move(port)), traces_(std::move(traces))
{
}

std::optional<PortError> TracedPort::write(std::uint8_t value)
{
    if (auto error = port_->write(value))
        return error;
    // Read once, so that all traces carry the same time for this write.
    const std::int64_t t = clock().nowUs();
    std::optional<PortError> failure;
    // The first failure is the one returned; by then the port already holds the new value.
    for (auto& trace : traces_)
        if (auto error = trace->record(t, value); error && !failure)
            failure = std::move(error);
    return failure;
}

bool TracedPort::emergencyZero() noexcept
{
    if (!port_->emergencyZero())
        return false;
    const std::int64_t t = clock().nowUs();
    for (auto& trace : traces_)
        trace->emergencyZero(t);
    return true;
}

std::optional<std::string> TracedPort::tracesIncomplete() const
{
    std::optional<std::string> told;
    for (const auto& trace : traces_)
        if (auto incomplete = trace->incomplete())
            told = told ? *told + "; " + *incomplete : *incomplete;
    return told;
}

}  // namespace korvan
