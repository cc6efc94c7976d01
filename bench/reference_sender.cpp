// The senders bench/senders.sh measures korvan's against: nothing of korvan, only the pulse
// train of one device and its ON command, written as korvan's text trace (one write(2) per
// change of the lines, its time in microseconds since the start), with SCHED_FIFO 50 and
// locked memory where the system allows them. Each hold ends on a deadline counted from the
// previous write, as korvan's do. Two ways to wait for it:
//   spin        read the clock until the deadline
//   sleep-spin  clock_nanosleep(TIMER_ABSTIME) to 100 us before the deadline, then spin
//
//   build/release/bench/reference_sender spin|sleep-spin DEVICE TRACE
//
// Says on stderr whether real-time scheduling was granted; exits 2 on a bad command line,
// 3 when the trace cannot be written.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr std::int64_t kSleepSpinMarginNs = 100'000;

std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class Sender {
public:
    Sender(bool sleeps, int fd) : sleeps_(sleeps), fd_(fd) {}

    bool put(int value)
    {
        lastNs_ = monotonicNs();
        char line[48];
        const int n = std::snprintf(line, sizeof line, "%lld %d\n",
                                    static_cast<long long>((lastNs_ - originNs_) / 1000), value);
        return ::write(fd_, line, static_cast<std::size_t>(n)) == n;
    }

    void hold(std::int64_t us)
    {
        const std::int64_t deadline = lastNs_ + us * 1000;
        if (sleeps_ && deadline - kSleepSpinMarginNs > monotonicNs()) {
            const std::int64_t wake = deadline - kSleepSpinMarginNs;
            timespec ts{static_cast<time_t>(wake / 1'000'000'000), static_cast<long>(wake % 1'000'000'000)};
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
            }
        }
        while (monotonicNs() < deadline) {
        }
    }

private:
    const bool sleeps_;
    const int fd_;
    const std::int64_t originNs_ = monotonicNs();
    std::int64_t lastNs_ = originNs_;
};

bool send(Sender& s, int device)
{
    bool ok = s.put(1);
    s.hold(50'000);
    ok = s.put(0) && ok;
    for (int i = 0; i < device % 10 + device / 10; ++i) {
        s.hold(1000);
        ok = s.put(i < device % 10 ? 2 : 3) && ok;
        s.hold(1000);
        ok = s.put(0) && ok;
    }
    s.hold(40'000);
    ok = s.put(4) && ok;
    s.hold(50'000);
    return s.put(0) && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "spin" && mode != "sleep-spin") {
        std::fprintf(stderr, "usage: reference_sender spin|sleep-spin DEVICE TRACE\n");
        return 2;
    }
    const int device = std::atoi(argv[2]);
    const int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const char header[] = "# korvan port trace 1\n";
    if (fd < 0 || ::write(fd, header, sizeof header - 1) != sizeof header - 1) {
        std::fprintf(stderr, "reference_sender: cannot write %s: %s\n", argv[3], std::strerror(errno));
        return 3;
    }
    mlockall(MCL_CURRENT | MCL_ONFAULT);
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param fifo{};
    fifo.sched_priority = 50;
    const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo);
    std::fprintf(stderr, "reference_sender: %s\n",
                 refused ? (std::string("SCHED_FIFO refused: ") + std::strerror(refused)).c_str() : "SCHED_FIFO 50");
    Sender sender(mode == "sleep-spin", fd);
    const bool written = send(sender, device);
    return written && ::close(fd) == 0 ? 0 : 3;
}
