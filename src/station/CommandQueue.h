// The commands waiting for the port, first come first served. The broker's thread puts them
// in, the station's sender takes them out one at a time. The queue holds at most its
// capacity: a command beyond it is refused at once, so a flood costs bounded memory and the
// sender of each refused command hears of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "station/Request.h"

namespace korvan::station {

struct Queued {
    Request request;
    std::chrono::steady_clock::time_point arrived;
    bool duplicate = false;
};

class CommandQueue {
public:
    explicit CommandQueue(std::size_t capacity) : capacity_(capacity) {}
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // False when the queue is full or closed; the command is then not kept.
    bool push(Queued item);
    // The oldest command, waiting for one; none once the queue is closed.
    std::optional<Queued> pop();
    // Wakes the sender and refuses every later push; returns what was still waiting.
    std::vector<Queued> close();

    std::size_t capacity() const { return capacity_; }
    bool closed();

private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Queued> items_;
    bool closed_ = false;
};

}  // namespace korvan::station
