// The guardian: what zeroes the lines when the sender dies in a way no handler sees
// (SIGKILL, the out-of-memory killer). Started when the port is opened, it is a fork of the
// sender that shares the open port, its traces and its lock, and waits on a pipe from the
// sender and on a robust mutex the sender holds in their shared page. The mutex tells of
// the sender's death first (the kernel hands it on as the dying thread lets go of its
// memory, before the sender's files are closed); the pipe ends once all of the sender has
// gone. When the sender dies while the shared page says a sequence was running, the
// guardian drives the lines to 0 through the shared open port (unless a signal handler of
// the sender did), writes that 0 as the last record of every trace (again if a dying thread of the sender wrote once more
// meanwhile), and gives the port back (its claim and its lock) before anything that could
// wait. (A backend that opens its lines anew for each sequence, as the gpio backend requests
// them, hands each request over on its own, see GpioPort.h.) Then it writes the audit records the sender owed: the command in hand as far as it
// got ("zeroed by the guardian", "failed: ended by SIGTERM ...", or "failed: ... could not
// drive the lines to 0" when the port refused the 0, also said on stderr), every later one
// "skipped: the sender ended". The log is opened as the sender opens it (AuditLog.h). When
// the sender ended between sequences with every record written, the guardian simply exits.
//
// The guardian ignores every signal it can, so that a Ctrl-C or a SIGTERM to the process
// group ends the sender (whose handler zeroes the lines) and leaves the guardian to the pipe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

#include "port/ParallelPort.h"

namespace korvan {

// What the sender tells its guardian, in a page shared by both. Only the sending thread
// writes it (and a signal handler, endedBy); lock-free atomics only, so it means the same in
// both processes.
//
// The audit records of a sequence: the sender writes each command's record once it is done.
// When the sender ends before all are written, the guardian writes the rest: the command in
// hand says how far it got (in its frame, how long into its command pulse, or after it), and
// every later one is "skipped: the sender ended". The list of commands lies in a file shared
// by both (a memfd), so that a sequence of any length can be told.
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

    // The commands asked for, before the port is taken; false when they could not be told
    // (then the guardian owes none of them a record).
    bool askFor(std::span<const int> devices, bool on, const std::string& origin);
    // Command `index` of the list is in hand: its frame goes out next (or its outcome is
    // decided without one).
    void inHand(std::size_t index);
    // A try of the command in hand begins, the first or the second.
    void newTry(bool second);
    // The sender writes the record of the command in hand into the log, now logEnd bytes long.
    void recording(std::int64_t logEnd);
    void recorded();
    // Every command asked for has its record.
    void allRecorded();
    // A signal handler zeroed the lines at timeUs (or found them at 0) and ends the sender.
    void endedBy(int signo, std::int64_t timeUs) noexcept;

    // For the guardian.
    bool owesRecords() const;
    struct Owed {
        std::vector<int> devices;     // the commands still without a record, in order
        bool firstInHand = false;     // devices[0] is the command in hand
        bool on = false;
        std::string origin;
    };
    // What the sender had not recorded; recordedSince(logEnd) tells whether a record being
    // written when the sender ended made it into the log.
    Owed owed(const std::function<bool(std::int64_t logEnd)>& recordedSince) const;
    int endSignal() const { return endSignal_.load(); }
    std::int64_t endUs() const { return endUs_.load(); }
    // Where the command in hand was when the sender ended at endUs, for its record.
    std::string cutOff(std::int64_t endUs) const;

    int listFile = -1;  // the memfd of the commands' list, opened before the fork

private:
    static constexpr std::size_t kOriginBytes = 120;

    std::atomic<int> running_{0};
    std::atomic<int> realClock_{1};
    std::atomic<int> lastValue_{0};
    std::atomic<std::int64_t> lastUs_{0};
    std::atomic<std::uint64_t> writes_{0};
    std::atomic<int> on_{0};
    std::atomic<std::size_t> originSize_{0};
    char origin_[kOriginBytes]{};

    std::atomic<std::size_t> asked_{0};     // commands in the list
    std::atomic<std::size_t> recorded_{0};  // of them, how many have their record
    std::atomic<std::size_t> inHand_{0};    // index + 1 of the command in hand, 0: none yet
    std::atomic<int> appending_{0};
    std::atomic<std::int64_t> logEnd_{0};
    std::atomic<int> secondTry_{0};
    std::atomic<std::int64_t> commandStartUs_{-1};  // the command pulse of this try began
    std::atomic<std::int64_t> commandEndUs_{-1};    // and ended with 0
    std::atomic<int> endSignal_{0};
    std::atomic<std::int64_t> endUs_{0};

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
