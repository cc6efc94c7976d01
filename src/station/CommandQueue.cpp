/*
 * A first-in, first-out queue under one mutex, where only pop() sleeps; closing is final, and it
 * moves the waiting items out to the closer.
 */
#include "station/CommandQueue.h"

namespace korvan::station {

bool CommandQueue::push(Queued item)
{
    {
        std::lock_guard lock(mutex_);
        if (closed_ || items_.size() >= capacity_)
            return false;
        items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
}

std::optional<Queued> CommandQueue::pop()
{
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    // Tested before the deque is touched: close() has emptied it, so a pop() it woke would
    // otherwise call front() on nothing.
    if (closed_)
        return std::nullopt;
    Queued item = std::move(items_.front());
    items_.pop_front();
    return item;
}

std::vector<Queued> CommandQueue::close()
{
    std::vector<Queued> left;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (Queued& item : items_)
            left.push_back(std::move(item));
        items_.clear();
    }
    ready_.notify_all();
    return left;
}

bool CommandQueue::closed()
{
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace korvan::station
