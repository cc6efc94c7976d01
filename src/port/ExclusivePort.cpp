#include "port/ExclusivePort.h"

namespace korvan {

ExclusivePort::ExclusivePort(std::unique_ptr<ParallelPort> port, std::unique_ptr<PortLock> lock, PortLock::Wait wait)
    : port_(std::move(port)), lock_(std::move(lock)), wait_(std::move(wait))
{
}

std::optional<PortError> ExclusivePort::begin()
{
    if (auto busy = lock_->acquire(wait_))
        return busy;
    if (auto error = port_->begin()) {
        lock_->release();
        return error;
    }
    lastStateUnknown_ = !lock_->takeMark();
    return std::nullopt;
}

void ExclusivePort::end()
{
    port_->end();
    lock_->markEnded();
    lock_->release();
}

// The mark stays "in use": the next holder cannot know what the cut sequence left behind.
void ExclusivePort::abandon()
{
    port_->end();
    lock_->release();
}

}  // namespace korvan
