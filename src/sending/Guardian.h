// The guardian: what zeroes the lines when the sender dies in a way no handler sees
// (SIGKILL, the out-of-memory killer). Started when the port is opened, it is a fork of the
// sender that shares the open port, its traces and its lock, and waits on a pipe from the
// sender and on a robust mutex the sender holds in their shared page. The mutex tells of
// the sender's death first (the kernel hands it on as the dying thread lets go of its
// memory, before the sender's files are closed); the pipe ends once all of the sender has
// gone. When the sender dies while the shared page says a sequence was running, the
// guardian drives the lines to 0, writes that 0 as the last record of every trace (again
// if a dying thread of the sender wrote once more meanwhile), appends an audit record
// ("zeroed by the guardian"), and exits, which closes its share of the port: the claim and
// the lock are released. When the
// sender ended between sequences, or a signal handler had zeroed the lines already, the
// guardian simply exits.
//
// The guardian ignores every signal it can, so that a Ctrl-C or a SIGTERM to the process
// group ends the sender (whose handler zeroes the lines) and leaves the guardian to the pipe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/types.h>

#include "port/ParallelPort.h"

namespace korvan {

// What the sender tells its guardian, in a page shared by both. Only the sending thread
// writes it; lock-free atomics only, so it means the same in both processes.
class SenderState {
public:
    // realClock: the traces' times are on the real clock (else on a virtual one).
    void beginSequence(bool realClock)
    {
        realClock_.store(realClock ? 1 : 0);
        running_.store(1);
    }
    void endSequence() { running_.store(0); }
    bool running() const { return running_.load() != 0; }
    bool realClock() const { return realClock_.load() != 0; }

    void wrote(std::uint8_t value, std::int64_t timeUs);
    std::int64_t lastUs() const { return lastUs_.load(); }
    std::uint64_t writes() const { return writes_.load(); }

    // The command whose frame is on the lines now.
    void command(int device, bool on, const std::string& origin);
    int device() const { return device_.load(); }
    bool on() const { return on_.load() != 0; }
    std::string origin() const;

private:
    static constexpr std::size_t kOriginBytes = 120;

    std::atomic<int> running_{0};
    std::atomic<int> realClock_{1};
    std::atomic<int> lastValue_{0};
    std::atomic<std::int64_t> lastUs_{0};
    std::atomic<std::uint64_t> writes_{0};
    std::atomic<int> device_{0};
    std::atomic<int> on_{0};
    std::atomic<std::size_t> originSize_{0};
    char origin_[kOriginBytes]{};

    static_assert(std::atomic<std::int64_t>::is_always_lock_free && std::atomic<std::size_t>::is_always_lock_free);
};

class Guardian {
public:
    // Forks the guardian of port (already open, with its traces). backend names the port in
    // the audit record. Call it before the program starts threads, from the thread that
    // lives as long as the port (its death counts as the sender's). None if fork failed.
    static std::unique_ptr<Guardian> start(ParallelPort& port, const std::string& backend);
    // The sender ends normally: the guardian is told by the pipe's end, and reaped.
    ~Guardian();
    Guardian(const Guardian&) = delete;
    Guardian& operator=(const Guardian&) = delete;

    SenderState& state() { return page_->state; }
    pid_t pid() const { return pid_; }

    struct SharedPage {
        SenderState state;
        pthread_mutex_t alive;  // robust, held by the sender's opening thread
    };

private:
    Guardian(SharedPage* page, int pipe, pid_t pid) : page_(page), pipe_(pipe), pid_(pid) {}

    SharedPage* page_;
    int pipe_;
    pid_t pid_;
};

// The state the protocol reports to (none: no guardian).
void setSenderState(SenderState* state);
SenderState* senderState();

}  // namespace korvan
