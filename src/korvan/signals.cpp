#include "korvan/signals.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

#include "korvan/protocol.h"

namespace korvan {

namespace {

std::atomic<int> sequences{0};
std::atomic<SignalHook> hook{nullptr};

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

}  // namespace

void installSignalSafety(SignalHook outsideSequence)
{
    hook.store(outsideSequence);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signo);
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signo, &action, nullptr);
}

SequenceScope::SequenceScope() { sequences.fetch_add(1); }
SequenceScope::~SequenceScope() { sequences.fetch_sub(1); }

}  // namespace korvan
