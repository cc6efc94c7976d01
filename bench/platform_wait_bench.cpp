// How well the real clock keeps its waits: precise 1 ms waits (the pulse train's steps) and
// an idle loop of delay(1) (a screen waiting for the operator), on this machine.
//
// Prints the precise waits' lateness (median, p99, worst) over 10,000 waits, and the idle
// loop's mean period and CPU use. Run: build/release/bench/platform_wait_bench
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/clock.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void preciseWaits(korvan::RealClock& clock, int count) {
    std::vector<std::int64_t> late;
    late.reserve(static_cast<std::size_t>(count));
    std::int64_t deadline = clock.nowUs();
    for (int n = 0; n < count; ++n) {
        deadline += 1000;
        clock.preciseUntilUs(deadline);
        late.push_back(clock.nowUs() - deadline);
        deadline = clock.nowUs();  // each wait starts afresh, as a pulse step does
    }
    std::sort(late.begin(), late.end());
    std::printf("precise 1 ms waits: %d, lateness median %lld us, p99 %lld us, worst %lld us\n", count,
                static_cast<long long>(late[late.size() / 2]), static_cast<long long>(late[late.size() * 99 / 100]),
                static_cast<long long>(late.back()));
}

void idleLoop(korvan::RealClock& clock, int count) {
    const double cpu0 = cpuSeconds();
    const std::int64_t t0 = clock.nowUs();
    for (int n = 0; n < count; ++n) korvan::delay(1);
    const double wall = static_cast<double>(clock.nowUs() - t0) / 1e6;
    const double cpu = cpuSeconds() - cpu0;
    std::printf("idle loop of delay(1): %d periods, mean period %.4f ms, CPU %.1f%%\n", count, wall * 1000 / count,
                100 * cpu / wall);
}

}  // namespace

int main() {
    korvan::RealClock clock;
    korvan::setClock(&clock);
    preciseWaits(clock, 10'000);
    idleLoop(clock, 5'000);
    korvan::setClock(nullptr);
}
