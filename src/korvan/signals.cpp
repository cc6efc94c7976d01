#include "korvan/signals.h"

#include <atomic>
#include <csignal>
#include <mutex>
#include <unistd.h>

#include "korvan/protocol.h"

namespace korvan {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

std::atomic<int> sequences{0};
std::atomic<SignalHook> hook{nullptr};
struct sigaction previous[NSIG];

extern "C" void onSignal(int signo)
{
    if (sequences.load() > 0) {
        if (ParallelPort* port = currentPort())
            port->emergencyZero();
        _exit(128 + signo);
    }
    if (SignalHook h = hook.load()) {
        h(signo);
        return;
    }
    _exit(128 + signo);
}

// A crash or a failed assertion inside a sequence: the lines to 0, then whatever the signal
// did before (a core dump, or the sanitizer's report).
extern "C" void onFatal(int signo)
{
    if (sequences.load() > 0)
        if (ParallelPort* port = currentPort())
            port->emergencyZero();
    sigaction(signo, &previous[signo], nullptr);
    raise(signo);
}

}  // namespace

void installSignalSafety(SignalHook outsideSequence)
{
    hook.store(outsideSequence);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : kEndingSignals)
        sigaddset(&action.sa_mask, signo);
    action.sa_flags = SA_RESTART;
    for (int signo : kEndingSignals)
        sigaction(signo, &action, nullptr);
    // A trace written into a pipe whose reader has gone must not kill the program between a
    // port write and the next: the write fails with EPIPE and is reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor may a trace that reaches the file size limit: the write fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);

    static std::once_flag fatalOnce;
    std::call_once(fatalOnce, [] {
        struct sigaction fatal {};
        fatal.sa_handler = onFatal;
        sigemptyset(&fatal.sa_mask);
        for (int signo : kFatalSignals)
            sigaction(signo, &fatal, &previous[signo]);
    });
}

SequenceScope::SequenceScope() { sequences.fetch_add(1); }
SequenceScope::~SequenceScope() { sequences.fetch_sub(1); }

}  // namespace korvan
