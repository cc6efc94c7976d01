#include "port/RealTime.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

namespace korvan {

namespace {

std::mutex reportLock;
std::string report;
std::string memoryReport;

// Locks the pages the process has touched, once per process. MCL_ONFAULT: without it the
// kernel would fault in every page mapped (whole thread stacks, a graphics driver's buffers).
// Not MCL_FUTURE: with a small RLIMIT_MEMLOCK that would make later allocations fail. Not
// under AddressSanitizer, whose shadow memory is far too large to lock.
void lockMemoryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(__SANITIZE_ADDRESS__)
        memoryReport = "memory not locked (sanitizer build)";
#else
        if (mlockall(MCL_CURRENT | MCL_ONFAULT) == 0)
            memoryReport = "memory locked";
        else
            memoryReport = std::string("memory not locked (") + std::strerror(errno) + ")";
#endif
    });
}

// The operator learns before the pulses that they may be disturbed on a busy machine.
void sayRefusedOnce(int error)
{
    static std::once_flag once;
    std::call_once(once, [error] {
        std::fprintf(stderr,
                     "korvan: real-time scheduling refused (SCHED_FIFO %d: %s): the pulses may be disturbed when "
                     "this machine is busy; korvan doctor says how to allow it\n",
                     kRealTimePriority, std::strerror(error));
    });
}

}  // namespace

RealTimeSection::RealTimeSection()
{
    lockMemoryOnce();
    sched_param old{};
    pthread_getschedparam(pthread_self(), &oldPolicy_, &old);
    oldPriority_ = old.sched_priority;
    sched_param fifo{};
    fifo.sched_priority = kRealTimePriority;
    const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo);
    raised_ = error == 0;
    if (!raised_)
        sayRefusedOnce(error);
    const std::string scheduling = raised_ ? "real-time scheduling SCHED_FIFO " + std::to_string(kRealTimePriority)
                                           : std::string("normal scheduling (SCHED_FIFO refused: ") +
                                                 std::strerror(error) + ")";
    std::lock_guard lock(reportLock);
    report = scheduling + ", " + memoryReport;
}

RealTimeSection::~RealTimeSection()
{
    if (!raised_)
        return;
    sched_param old{};
    old.sched_priority = oldPriority_;
    pthread_setschedparam(pthread_self(), oldPolicy_, &old);
}

std::string realTimeReport()
{
    std::lock_guard lock(reportLock);
    return report;
}

}  // namespace korvan
