// The guest's independent view of three GPIO lines: reads gpio-sim's value file of each
// (/sys/devices/platform/DEV/CHIP/sim_gpioN/value, the level the line is driven to, or its
// pull when nobody drives it) as fast as it can, and writes every change as a korvan port
// trace (D0 from the first file), which `korvan decode` reads like korvan's own. It runs
// until SIGTERM or SIGINT, or for SECONDS at most; OUT.ready appears after the first sample.
//
//   gpio_sampler [--invert] [--seconds S] [--kill-in VALUE PID] OUT VALUE_D0 VALUE_D1 VALUE_D2
//
// --invert turns the levels into the protocol's values of active-low lines. --kill-in sends
// SIGKILL to PID 5 ms into the first pulse of VALUE that it sees, so that the sender dies
// with that value on the lines.
//
// The three files are read one after another, so a change between two reads shows a mix of
// the old value and the new for one sample: a value counts only once two samples in a row
// agree, at the time of the first. The sampler runs on the last CPU at a real-time priority
// above the sender's, which the caller keeps on another CPU; but a virtual machine's CPU
// can stop for a while when its host is busy, so every stretch of 100 us or more without a
// sample is written at the end as a comment `# blind FROM TO` (microseconds, as the times),
// and the trace's wall clock at time 0 is that of korvan's traces, to lay them side by side.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <signal.h>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> stop{false};

long long nowUs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

int level(int fd)
{
    char c = '0';
    if (pread(fd, &c, 1, 0) != 1) {
        std::perror("gpio_sampler: read");
        std::exit(1);
    }
    return c == '1' ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool invert = false;
    double seconds = 60;
    int killValue = -1;
    pid_t victim = 0;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (std::strcmp(argv[arg], "--invert") == 0)
            invert = true;
        else if (std::strcmp(argv[arg], "--seconds") == 0 && arg + 1 < argc)
            seconds = std::atof(argv[++arg]);
        else if (std::strcmp(argv[arg], "--kill-in") == 0 && arg + 2 < argc) {
            killValue = std::atoi(argv[++arg]);
            victim = std::atoi(argv[++arg]);
        } else
            break;
    }
    if (argc - arg != 4) {
        std::fprintf(stderr, "usage: gpio_sampler [--invert] [--seconds S] OUT VALUE_D0 VALUE_D1 VALUE_D2\n");
        return 2;
    }
    const std::string out = argv[arg];
    int fds[3];
    for (int i = 0; i < 3; ++i)
        if ((fds[i] = open(argv[arg + 1 + i], O_RDONLY | O_CLOEXEC)) < 0) {
            std::perror(argv[arg + 1 + i]);
            return 1;
        }
    cpu_set_t lastCpu;
    CPU_ZERO(&lastCpu);
    CPU_SET(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1, &lastCpu);
    sched_setaffinity(0, sizeof lastCpu, &lastCpu);
    sched_param fifo{};
    fifo.sched_priority = 60;
    if (sched_setscheduler(0, SCHED_FIFO, &fifo) != 0)
        std::perror("gpio_sampler: real-time priority");
    std::signal(SIGTERM, [](int) { stop = true; });
    std::signal(SIGINT, [](int) { stop = true; });

    std::vector<std::pair<long long, int>> changes;
    std::vector<std::pair<long long, long long>> blind;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const long long start = nowUs();
    const long long end = start + static_cast<long long>(seconds * 1e6);
    long long samples = 0;
    long long longestGapUs = 0;
    long long previous = start;
    int last = -1;
    int candidate = -1;
    long long candidateUs = 0;
    for (long long t = start; !stop && t < end; previous = t, t = nowUs(), ++samples) {
        longestGapUs = std::max(longestGapUs, t - previous);
        if (t - previous >= 100)
            blind.emplace_back(previous - start, t - start);
        int value = level(fds[0]) | level(fds[1]) << 1 | level(fds[2]) << 2;
        if (invert)
            value ^= 7;
        if (value != candidate) {
            candidate = value;
            candidateUs = t - start;
        } else if (value != last)
            changes.emplace_back(candidateUs, last = value);
        if (victim > 0 && last == killValue && value == last && t - changes.back().first - start >= 5000) {
            kill(victim, SIGKILL);
            victim = 0;
        }
        if (samples == 0)
            close(open((out + ".ready").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    const long long spanUs = nowUs() - start;
    FILE* file = std::fopen(out.c_str(), "w");
    if (!file) {
        std::perror(out.c_str());
        return 1;
    }
    char origin[32];
    strftime(origin, sizeof origin, "%Y-%m-%dT%H:%M:%S", gmtime(&wall.tv_sec));
    std::fprintf(file, "# korvan port trace 1\n# wall clock at time 0: %s.%06ldZ\n", origin, wall.tv_nsec / 1000);
    std::fprintf(file, "# gpio_sampler: %lld samples in %lld us, longest gap %lld us\n", samples, spanUs, longestGapUs);
    for (const auto& [t, value] : changes)
        std::fprintf(file, "%lld %d\n", t, value);
    for (const auto& [from, to] : blind)
        std::fprintf(file, "# blind %lld %lld\n", from, to);
    return std::fclose(file) == 0 ? 0 : 1;
}
