#include "sending/Guardian.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/AuditLog.h"
#include "store/AuditRecord.h"
#include "platform/clock.h"

namespace korvan {

namespace {

constexpr int kGuardianPriority = 50;

std::atomic<SenderState*> reported{nullptr};

std::string userName()
{
    if (const passwd* entry = getpwuid(getuid()))
        return entry->pw_name;
    return std::to_string(getuid());
}

long long unixMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void appendAuditRecord(const SenderState& state, const std::string& backend, pid_t sender)
{
    const AuditRecord record{auditTime(unixMs()), state.device(), state.on(), state.origin(), backend,
                             userName(), static_cast<long>(sender), std::string(kOutcomeZeroedByGuardian)};
    const std::string line = formatAuditRecord(record) + "\n";
    const std::string path = AuditLog::defaultPath();
    // The sender may have died before its first record made the log's directory.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::fprintf(stderr, "korvan: guardian: cannot write the audit log %s: %s\n", path.c_str(), std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
}

// Until the sender has died (its mutex came to us as the owner's death) or let go of the
// mutex at its end, or its pipe has ended (the mutex was let go of by another thread).
void waitForTheSendersEnd(pthread_mutex_t& alive, int pipe)
{
    constexpr long kPipeCheckNs = 100'000'000;
    for (;;) {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += kPipeCheckNs;
        if (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_nsec -= 1'000'000'000;
            ++deadline.tv_sec;
        }
        const int locked = pthread_mutex_timedlock(&alive, &deadline);
        if (locked == 0 || locked == EOWNERDEAD)
            return;
        pollfd ended{pipe, POLLIN, 0};
        if (poll(&ended, 1, 0) > 0)
            return;
    }
}

void waitForThePipesEnd(int pipe)
{
    char byte;
    while (::read(pipe, &byte, 1) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void guard(ParallelPort& port, const std::string& backend, Guardian::SharedPage& page, int pipe,
                        pid_t sender)
{
    SenderState& state = page.state;
    for (int signo = 1; signo < NSIG; ++signo)
        if (signo != SIGKILL && signo != SIGSTOP && signo != SIGCHLD)
            std::signal(signo, SIG_IGN);
    // Woken first when the sender dies, where the system allows real-time scheduling (the
    // sender asks for the same during its sequences); it sleeps all the time before.
    sched_param fifo{};
    fifo.sched_priority = kGuardianPriority;
    sched_setscheduler(0, SCHED_FIFO, &fifo);
    waitForTheSendersEnd(page.alive, pipe);
    if (!state.running())
        _exit(0);
    // The traces' clock: the real clock runs on here from the same origin; a virtual clock
    // is the sender's own, so the time is that of the sender's last write.
    static VirtualClock stopped;
    if (!state.realClock()) {
        stopped.advanceTo(state.lastUs());
        setClock(&stopped);
    }
    std::uint64_t writes = state.writes();
    port.emergencyZero();
    // The sender's other threads die a moment later; one may still have written.
    waitForThePipesEnd(pipe);
    if (state.writes() != writes)
        port.emergencyZero();
    appendAuditRecord(state, backend, sender);
    std::fprintf(stderr, "korvan: guardian: the sender (pid %ld) died in the middle of a sequence; the lines are at 0\n",
                 static_cast<long>(sender));
    _exit(0);
}

}  // namespace

void SenderState::wrote(std::uint8_t value, std::int64_t timeUs)
{
    lastValue_.store(value);
    lastUs_.store(timeUs);
    writes_.fetch_add(1);
}

void SenderState::command(int device, bool on, const std::string& origin)
{
    const std::size_t n = std::min(origin.size(), kOriginBytes);
    originSize_.store(0);
    std::memcpy(origin_, origin.data(), n);
    originSize_.store(n);
    device_.store(device);
    on_.store(on ? 1 : 0);
}

std::string SenderState::origin() const { return std::string(origin_, originSize_.load()); }

std::unique_ptr<Guardian> Guardian::start(ParallelPort& port, const std::string& backend)
{
    void* memory = ::mmap(nullptr, sizeof(SharedPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    auto* page = new (memory) SharedPage;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&page->alive, &attributes);
    pthread_mutexattr_destroy(&attributes);
    pthread_mutex_lock(&page->alive);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ::munmap(memory, sizeof(SharedPage));
        return nullptr;
    }
    const pid_t sender = getpid();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(ends[1]);
        guard(port, backend, *page, ends[0], sender);
    }
    ::close(ends[0]);
    if (pid < 0) {
        ::close(ends[1]);
        ::munmap(memory, sizeof(SharedPage));
        return nullptr;
    }
    return std::unique_ptr<Guardian>(new Guardian(page, ends[1], pid));
}

Guardian::~Guardian()
{
    page_->state.endSequence();
    pthread_mutex_unlock(&page_->alive);
    ::close(pipe_);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::munmap(page_, sizeof(SharedPage));
}

void setSenderState(SenderState* state) { reported.store(state); }

SenderState* senderState() { return reported.load(); }

}  // namespace korvan
