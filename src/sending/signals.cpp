#include "sending/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

#include "sending/Guardian.h"
#include "sending/protocol.h"
#include "platform/clock.h"

namespace korvan {

namespace {

constexpr int kDeadlySignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                  SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

std::atomic<int> sequences{0};
std::atomic<int> heldStop{0};
std::atomic<bool> zeroed{false};
std::atomic<SignalHook> hook{nullptr};
// What each deadly signal did before our handler: the default, or a sanitizer's handler.
struct sigaction previous[NSIG];

bool endsByHook(int signo) { return signo == SIGINT || signo == SIGTERM || signo == SIGHUP; }

void unblock(int signo)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The signal once more, with what it did before we caught it: the program ends here. A
// disposition of "ignore" found at start counts as the default, so that the lines, once
// zeroed, are never driven again.
[[noreturn]] void endAsTheSignalWould(int signo)
{
    struct sigaction before = previous[signo];
    if (before.sa_handler == SIG_IGN && !(before.sa_flags & SA_SIGINFO))
        before.sa_handler = SIG_DFL;
    sigaction(signo, &before, nullptr);
    unblock(signo);
    raise(signo);
    // A handler from before that returned, or a signal whose default is to be ignored.
    _exit(128 + signo);
}

extern "C" void onDeadly(int signo)
{
    if (sequences.load() > 0) {
        // Once: what runs next (a sanitizer's report ending in abort()) may come back here.
        if (!zeroed.exchange(true)) {
            if (ParallelPort* port = currentPort())
                port->emergencyZero();
            // Zeroed here; the guardian writes the records of the commands cut off, and
            // gives the port back, when this process has gone.
            if (SenderState* state = senderState())
                state->endedBy(signo, clock().nowUs());
        }
    } else if (SignalHook h = hook.load(); h && endsByHook(signo)) {
        const int savedErrno = errno;
        h(signo);
        errno = savedErrno;
        return;
    } else if (SenderState* state = senderState()) {
        // Between sequences, or waiting for the port: the commands asked for are owed
        // their records all the same.
        state->endedBy(signo, clock().nowUs());
    }
    endAsTheSignalWould(signo);
}

// Stops the program now, as the stop signal would have, and catches it again once continued.
void stopNow(int signo)
{
    const int savedErrno = errno;
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    sigaction(signo, &stop, &ours);
    unblock(signo);
    raise(signo);
    sigaction(signo, &ours, nullptr);
    errno = savedErrno;
}

extern "C" void onStop(int signo)
{
    if (sequences.load() > 0)
        heldStop.store(signo);
    else
        stopNow(signo);
}

// A stop held during a sequence and then taken back (Ctrl-Z, then fg or bg before the
// sequence ended) is not carried out afterwards.
extern "C" void onContinue(int) { heldStop.store(0); }

}  // namespace

void installSignalSafety(SignalHook outsideSequence)
{
    hook.store(outsideSequence);
    static std::once_flag saved;
    std::call_once(saved, [] {
        for (int signo : kDeadlySignals)
            sigaction(signo, nullptr, &previous[signo]);
    });

    struct sigaction deadly {};
    deadly.sa_handler = onDeadly;
    sigemptyset(&deadly.sa_mask);
    for (int signo : kDeadlySignals)
        sigaddset(&deadly.sa_mask, signo);
    deadly.sa_flags = SA_RESTART;
    for (int signo : kDeadlySignals)
        sigaction(signo, &deadly, nullptr);

    // Without SA_RESTART: a write to the terminal from the background raises SIGTTOU again
    // each time it is restarted; interrupted, it fails once instead.
    struct sigaction stop {};
    stop.sa_handler = onStop;
    sigemptyset(&stop.sa_mask);
    for (int signo : kStopSignals)
        sigaction(signo, &stop, nullptr);

    struct sigaction resume {};
    resume.sa_handler = onContinue;
    sigemptyset(&resume.sa_mask);
    resume.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &resume, nullptr);

    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

SequenceScope::SequenceScope() { sequences.fetch_add(1); }

SequenceScope::~SequenceScope()
{
    if (sequences.fetch_sub(1) == 1)
        if (const int signo = heldStop.exchange(0))
            stopNow(signo);
}

}  // namespace korvan
