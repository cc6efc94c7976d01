// Real-time help for the sending thread while a sequence runs on the real clock: it asks
// for SCHED_FIFO scheduling (so a busy machine does not preempt the 1 ms pulses) and locks
// the memory the process has mapped (so no page fault stretches a pulse). Where the system
// does not allow either, the sequence runs without it; the report says which. A refused
// SCHED_FIFO is also said on stderr, once in the process's life, before the first sequence
// that runs without it, with where to find the fix (korvan doctor).
//
// Linux stops a SCHED_FIFO thread that keeps a core busy for more than sched_rt_runtime_us
// of every sched_rt_period_us (950 ms of 1 s by default), or lets the normal threads run
// over it once they have waited long enough. The sender sleeps through every hold but a
// short margin at its end (sending/HoldTimer.h), so it never gets near either.
#pragma once

#include <string>

namespace korvan {

// The SCHED_FIFO priority the sender asks for; RLIMIT_RTPRIO must allow at least this.
inline constexpr int kRealTimePriority = 50;

class RealTimeSection {
public:
    RealTimeSection();
    ~RealTimeSection();
    RealTimeSection(const RealTimeSection&) = delete;
    RealTimeSection& operator=(const RealTimeSection&) = delete;

private:
    bool raised_ = false;
    int oldPolicy_ = 0;
    int oldPriority_ = 0;
};

// What the last RealTimeSection obtained, for --verbose; empty before the first.
std::string realTimeReport();

}  // namespace korvan
