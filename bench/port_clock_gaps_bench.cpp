// How steady this machine is for the pulse train: a thread reads the monotonic clock in a
// tight loop for a while (real-time scheduled where allowed, as the sender is) and reports
// the longest gaps between two readings. A gap is time the thread did not run; a pulse that
// spans one is that much longer. bench/pulse_widths.sh prints it beside its measurements.
//
//   port_clock_gaps_bench [milliseconds]   (default 2000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace {

long long nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv)
{
    const long long durationNs = (argc > 1 ? std::atoll(argv[1]) : 2000) * 1000000LL;
    sched_param fifo{};
    fifo.sched_priority = 50;
    const bool realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo) == 0;
    long long longest[5] = {};
    long long over50us = 0;
    const long long end = nowNs() + durationNs;
    // Short slices with sleeps between, as the sender spins, so throttling does not count.
    for (long long slice = nowNs(); slice < end; slice = nowNs()) {
        long long previous = slice;
        while (previous - slice < 5000000) {
            const long long now = nowNs();
            const long long gap = now - previous;
            if (gap > 50000)
                ++over50us;
            if (gap > longest[4]) {
                longest[4] = gap;
                std::sort(longest, longest + 5, [](long long a, long long b) { return a > b; });
            }
            previous = now;
        }
        timespec pause{0, 5000000};
        nanosleep(&pause, nullptr);
    }
    std::printf("clock gaps of a spinning %s thread in %lld ms: longest %lld %lld %lld %lld %lld us, %lld over 50 us\n",
                realTime ? "SCHED_FIFO" : "normal", durationNs / 1000000, longest[0] / 1000, longest[1] / 1000,
                longest[2] / 1000, longest[3] / 1000, longest[4] / 1000, over50us);
    return 0;
}
