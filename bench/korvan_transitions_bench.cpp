// Memory over many screen transitions.
//
// The console runs headless on a generated script of cycles of four transitions: the main
// screen to the control panel, a panel restart after device 5 is switched on, a restart
// after "Select all" and OFF are answered NO, and the minimise button back to the main
// screen. It runs once with 100 transitions and once with 10,000, each in a child process of
// its own, so each run's peaks are its own. A child reports the peak of the bytes allocated
// by new and not yet freed while the program runs (the script, which grows with the number
// of transitions, is counted out), and its peak resident set (which includes the script and
// the 64 MiB that the Argon2id check of the login takes for a moment). Every cycle switches device 5 once, so
// the count of ON commands proves that every transition happened.
//
//   build/release/bench/korvan_transitions_bench
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "host/headless/HeadlessHost.h"
#include "host/headless/Script.h"
#include "store/Password.h"
#include "sending/protocol.h"
#include "console/startup.h"

namespace {

std::atomic<long long> heapInUse{0};
std::atomic<long long> heapPeak{0};

void* track(void* p)
{
    if (p == nullptr) throw std::bad_alloc();
    const long long now = heapInUse += static_cast<long long>(malloc_usable_size(p));
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {}
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return track(std::malloc(n == 0 ? 1 : n)); }
void* operator new[](std::size_t n) { return track(std::malloc(n == 0 ? 1 : n)); }
void operator delete(void* p) noexcept
{
    heapInUse -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace korvan;

constexpr int kTransitionsPerCycle = 4;

class CountingPort final : public ParallelPort {
public:
    std::optional<PortError> write(std::uint8_t value) override
    {
        if (value == static_cast<std::uint8_t>(Command::On)) ++onCommands;
        return std::nullopt;
    }
    std::string name() const override { return "none"; }
    bool emergencyZero() noexcept override { return true; }

    int onCommands = 0;
};

std::string press(int x, int y, int waitAfterMs)
{
    return "move " + std::to_string(x) + " " + std::to_string(y) +
           "\ndown left\nwait 30\nup left\nwait " + std::to_string(waitAfterMs) + "\n";
}

std::string cycles(int count)
{
    std::string script = "wait 300\nclick 300 228\ntype opensesame\nkey enter\nwait 500\n";
    for (int k = 0; k < count; ++k) {
        script += press(115, 410, 400);                       // "Control Pannel"
        script += press(290, 133, 300) + "key 5\nwait 10\n";  // the field, then 5
        script += press(230, 125, 1750);                      // ON, notice, fresh panel
        script += press(264, 159, 250);                       // "Select all"
        script += press(370, 125, 600);                       // OFF: the confirmation
        script += press(338, 172, 600);                       // NO: fresh panel
        script += press(355, 82, 600);                        // minimise: main screen
    }
    return script + press(626, 12, 500);                      // close: the exit path
}

struct Figures {
    int status = -1;
    int onCommands = 0;
    long long heapPeakBytes = 0;
    long long maxRssKiB = 0;
};

Figures runChild(int transitions)
{
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::filesystem::path state =
            std::filesystem::temp_directory_path() / ("korvan-bench-" + std::to_string(getpid()));
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        CountingPort port;
        setPort(&port);
        const ProgramConfig config{hashPassword("opensesame").value(), "KORVAN BENCH", "BENCH",
                                   "bench", "Memory over ten thousand transitions."};
        HeadlessRun run{parseScript(cycles(transitions / kTransitionsPerCycle)).steps,
                        std::nullopt, false};
        // The script itself grows with the number of transitions: count from here.
        const long long baseline = heapInUse.load();
        heapPeak.store(baseline);
        Figures f;
        f.status = runHeadless(std::move(run), [&config] { return runProgram(config); });
        f.onCommands = port.onCommands;
        f.heapPeakBytes = heapPeak.load() - baseline;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        f.maxRssKiB = usage.ru_maxrss;
        std::filesystem::remove_all(state);
        if (write(fds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    if (read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f.status = -1;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return f;
}

}  // namespace

int main()
{
    const int runs[] = {100, 10'000};
    Figures figures[2];
    for (int k = 0; k < 2; ++k) {
        figures[k] = runChild(runs[k]);
        const Figures& f = figures[k];
        std::printf("%6d transitions: status %d, %d ON commands (expected %d), heap peak %lld bytes, "
                    "peak RSS %lld KiB\n",
                    runs[k], f.status, f.onCommands, runs[k] / kTransitionsPerCycle,
                    f.heapPeakBytes, f.maxRssKiB);
    }
    const long long growth = figures[1].heapPeakBytes - figures[0].heapPeakBytes;
    std::printf("heap peak growth from 100 to 10,000 transitions: %lld bytes\n", growth);
    const bool complete = figures[0].status == 0 && figures[1].status == 0 &&
                          figures[0].onCommands == runs[0] / kTransitionsPerCycle &&
                          figures[1].onCommands == runs[1] / kTransitionsPerCycle;
    const bool bounded = growth < (1 << 20);
    std::printf("%s\n", complete && bounded ? "OK: within 1 MiB" : "FAILED");
    return complete && bounded ? 0 : 1;
}
