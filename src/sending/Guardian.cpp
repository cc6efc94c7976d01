/*
 * Forks a guardian process that puts the lines at 0 and writes the owed audit records when the
 * sender ends early. The sender keeps the SenderState in the shared page up to date: its list of
 * commands, each try, write and record. The guardian waits in guard for the mutex or the pipe,
 * then reads that state to decide what is left to do. The order of the stores matters, since the
 * sender can die between two of them.
 */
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
#include "port/Receiver.h"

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

// Read from the system clock, not clock(), which guard may have replaced by a stopped virtual one;
// owed records carry the time the guardian writes them.
long long unixMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The outcome of the command in hand when the sender ended; zeroed: the lines took the
// guardian's 0 (never said when the port refused it).
std::string cutOffOutcome(const SenderState& state, std::int64_t endUs, bool zeroed)
{
    if (const int signo = state.endSignal()) {
        const char* name = sigabbrev_np(signo);
        return std::string(kOutcomeFailedPrefix) + "ended by SIG" + (name ? name : std::to_string(signo).c_str()) + " " +
               state.cutOff(endUs);
    }
    if (!zeroed)
        return std::string(kOutcomeFailedPrefix) +
               "the sender died mid-sequence and the guardian could not drive the lines to 0, " + state.cutOff(endUs);
    return std::string(kOutcomeZeroedByGuardian) + ", " + state.cutOff(endUs);
}

// The records the sender owed, with its pid: the command in hand as far as it got, then
// every later one skipped.
void appendOwedRecords(const SenderState& state, const std::string& backend, pid_t sender, std::int64_t endUs,
                       bool zeroed)
{
    const std::string path = AuditLog::defaultPath();
    const SenderState::Owed owed = state.owed(
        [&path, sender](std::int64_t logEnd) { return recordedSince(path, logEnd, static_cast<long>(sender)); });
    if (owed.devices.empty())
        return;
    AuditLog log(path);
    const std::string user = userName();
    for (std::size_t i = 0; i < owed.devices.size(); ++i) {
        const std::string outcome = i == 0 && owed.firstInHand ? cutOffOutcome(state, endUs, zeroed)
                                                               : std::string(kOutcomeSkippedPrefix) + "the sender ended";
        log.append({auditTime(unixMs()), owed.devices[i], owed.on, owed.origin, backend, user, static_cast<long>(sender),
                    outcome});
    }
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
        // pthread_mutex_timedlock refuses a tv_nsec of a full second or more, so it is carried
        // over: 950,000,000 + 100,000,000 becomes 50,000,000 and one second more.
        if (deadline.tv_nsec >= 1'000'000'000) {
            deadline.tv_nsec -= 1'000'000'000;
            ++deadline.tv_sec;
        }
        const int locked = pthread_mutex_timedlock(&alive, &deadline);
        if (locked == 0 || locked == EOWNERDEAD)
            return;
        // The sender's end is closed but never written to, so an event here is the hang-up, which
        // poll reports even when only POLLIN is asked for.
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

// Leaves only through _exit: the fork carries the sender's stdio buffers and atexit handlers,
// which must not run a second time here.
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
    // The result is not looked at: where real-time scheduling is refused, the guardian goes on
    // with its ordinary scheduling.
    sched_setscheduler(0, SCHED_FIFO, &fifo);
    waitForTheSendersEnd(page.alive, pipe);
    const bool running = state.running();
    if (!running && !state.owesRecords())
        _exit(0);
    // The traces' clock: the real clock runs on here from the same origin; a virtual clock
    // is the sender's own, so the time is that of the sender's last write.
    static VirtualClock stopped;
    if (!state.realClock()) {
        stopped.advanceTo(state.lastUs());
        setClock(&stopped);
    }
    // A non-zero endSignal means the sender's handler has dealt with the lines and left the time
    // in endUs, so the guardian sends no 0 of its own.
    const bool zeroHere = running && state.endSignal() == 0;
    std::int64_t endUs = state.endUs();
    // Taken before the 0 goes out, so that a write reported after this shows as a difference below
    // and the lines are zeroed again.
    std::uint64_t writes = state.writes();
    bool zeroed = true;
    if (zeroHere) {
        zeroed = port.emergencyZero();
        endUs = clock().nowUs();
    }
    // The sender's other threads die a moment later; one may still have written.
    waitForThePipesEnd(pipe);
    if (running) {
        if (state.writes() != writes)
            zeroed = port.emergencyZero();
        // Given back before the log and stderr, either of which could keep us waiting.
        port.abandon();
    }
    appendOwedRecords(state, backend, sender, endUs, zeroed);
    if (zeroHere || !zeroed)
        std::fprintf(stderr,
                     zeroed ? "korvan: guardian: the sender (pid %ld) died in the middle of a sequence; the lines are at 0\n"
                            : "korvan: guardian: the sender (pid %ld) died in the middle of a sequence, and the port "
                              "refused the guardian's 0: the lines may still be high\n",
                     static_cast<long>(sender));
    _exit(zeroed ? 0 : 1);
}

}  // namespace

// Values 4 and 5 are the command pulse, and a 0 straight after one ends it: 4 at 1,000,000 and 0
// at 1,050,000 set start and end. The 0 after a count pulse of 2 or 3 changes neither.
void SenderState::wrote(std::uint8_t value, std::int64_t timeUs)
{
    const int before = lastValue_.load();
    if (value == 4 || value == 5)
        commandStartUs_.store(timeUs);
    else if (value == 0 && (before == 4 || before == 5))
        commandEndUs_.store(timeUs);
    lastValue_.store(value);
    lastUs_.store(timeUs);
    writes_.fetch_add(1);
}

// asked_ is cleared first and set last, so a sender that dies or fails in between leaves a count
// of 0 and owes nothing. The list is stored as raw ints, the layout that owed reads back.
bool SenderState::askFor(std::span<const int> devices, bool on, const std::string& origin)
{
    asked_.store(0);
    recorded_.store(0);
    inHand_.store(0);
    appending_.store(0);
    endSignal_.store(0);
    const std::size_t bytes = devices.size_bytes();
    if (listFile < 0 || ::ftruncate(listFile, static_cast<off_t>(bytes)) != 0)
        return false;
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t n = ::pwrite(listFile, reinterpret_cast<const char*>(devices.data()) + done, bytes - done,
                                   static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(origin.size(), kOriginBytes);
    std::memcpy(origin_, origin.data(), n);
    originSize_.store(n);
    on_.store(on ? 1 : 0);
    asked_.store(devices.size());
    return true;
}

void SenderState::inHand(std::size_t index)
{
    // The pulse times of the command before must go first, or cutOff would describe that finished
    // pulse as this command's.
    newTry(false);
    inHand_.store(index + 1);
}

void SenderState::newTry(bool second)
{
    commandStartUs_.store(-1);
    commandEndUs_.store(-1);
    secondTry_.store(second ? 1 : 0);
}

void SenderState::recording(std::int64_t logEnd)
{
    // The length is stored before the flag, so a guardian that sees appending_ set by this call
    // also has its length.
    logEnd_.store(logEnd);
    appending_.store(1);
}

void SenderState::recorded()
{
    recorded_.fetch_add(1);
    appending_.store(0);
}

void SenderState::allRecorded()
{
    // asked_ goes first: clearing recorded_ before it would for a moment make every recorded
    // command look owed again.
    asked_.store(0);
    recorded_.store(0);
    inHand_.store(0);
}

// The signal number is stored last, because the guardian takes a non-zero one to mean that endUs_
// is already set.
void SenderState::endedBy(int signo, std::int64_t timeUs) noexcept
{
    endUs_.store(timeUs);
    endSignal_.store(signo);
}

bool SenderState::owesRecords() const { return recorded_.load() < asked_.load(); }

SenderState::Owed SenderState::owed(const std::function<bool(std::int64_t logEnd)>& recordedSince) const
{
    Owed owed;
    const std::size_t asked = asked_.load();
    std::size_t first = recorded_.load();
    // A sender that died while appending may still have got its record out. With 3 asked and 1
    // recorded, finding it moves first from 1 to 2, so it is not written twice.
    if (first < asked && appending_.load() && recordedSince(logEnd_.load()))
        ++first;
    if (first >= asked)
        return owed;
    owed.devices.resize(asked - first);
    const std::size_t bytes = owed.devices.size() * sizeof(int);
    for (std::size_t done = 0; done < bytes;) {
        const ssize_t n = ::pread(listFile, reinterpret_cast<char*>(owed.devices.data()) + done, bytes - done,
                                  static_cast<off_t>(first * sizeof(int) + done));
        if (n <= 0) {
            owed.devices.resize(done / sizeof(int));
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // inHand_ holds index + 1: with first at 2, a 3 means that devices[0] was under way. Had its
    // record been found in the log, first would be 3 and the rest count as skipped.
    owed.firstInHand = running() && inHand_.load() == first + 1;
    owed.on = on_.load() != 0;
    owed.origin = std::string(origin_, originSize_.load());
    return owed;
}

// newTry resets both times to -1, so they belong to the current try. A start at 1,000,000 and
// endUs at 1,012,300 read "12 ms into the command pulse", but the window is compared with all
// 12,300 us.
std::string SenderState::cutOff(std::int64_t endUs) const
{
    const std::int64_t start = commandStartUs_.load();
    const std::int64_t end = commandEndUs_.load();
    const bool second = secondTry_.load() != 0;
    if (start < 0)
        return second ? "before its second try's command pulse (the first try's timing was disturbed); not switched"
                      : "during the device frame; not switched";
    if (end >= 0)
        return "after the command pulse, before its timing was checked; the receiver may have switched it";
    const std::int64_t lastedUs = std::max<std::int64_t>(0, endUs - start);
    const AcceptanceWindow window = acceptanceWindow(PulseKind::command);
    const std::string lasted = std::to_string(lastedUs / 1000) + " ms into the command pulse";
    if (lastedUs < window.minUs)
        return lasted + ", too short for the receiver to take; not switched";
    if (lastedUs > window.maxUs)
        return lasted + ", longer than the receiver takes; not switched";
    return lasted + "; the receiver may have switched it";
}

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
    // Locked before the fork, so the guardian can get it only once this thread dies or unlocks it.
    pthread_mutex_lock(&page->alive);
    // A failure leaves -1 here: askFor then returns false and no records are owed, but the
    // guardian still starts.
    page->state.listFile = ::memfd_create("korvan-commands", MFD_CLOEXEC);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ::close(page->state.listFile);
        ::munmap(memory, sizeof(SharedPage));
        return nullptr;
    }
    const pid_t sender = getpid();
    // Text waiting in stdio buffers would otherwise exist in both processes after the fork.
    std::fflush(nullptr);
    const pid_t pid = fork();
    // The child drops its copy of the write end; while it held one, the pipe could never end.
    if (pid == 0) {
        ::close(ends[1]);
        guard(port, backend, *page, ends[0], sender);
    }
    ::close(ends[0]);
    if (pid < 0) {
        ::close(ends[1]);
        ::close(page->state.listFile);
        ::munmap(memory, sizeof(SharedPage));
        return nullptr;
    }
    return std::unique_ptr<Guardian>(new Guardian(page, ends[1], pid));
}

// The state is cleared before the mutex is let go, since the guardian may wake at that moment and
// exits at once only if nothing runs and nothing is owed.
Guardian::~Guardian()
{
    page_->state.endSequence();
    page_->state.allRecorded();
    pthread_mutex_unlock(&page_->alive);
    ::close(pipe_);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (page_->state.listFile >= 0)
        ::close(page_->state.listFile);
    ::munmap(page_, sizeof(SharedPage));
}

// The state lies in the page that ~Guardian unmaps, so store null here before the Guardian goes.
void setSenderState(SenderState* state) { reported.store(state); }

SenderState* senderState() { return reported.load(); }

}  // namespace korvan
