// What SIGINT, SIGTERM and SIGHUP do, so that the data lines are 0 whatever ends the program.
//
// During a sequence the handler drives the lines to 0 at once through the port's
// async-signal-safe emergencyZero (which also writes the traces' last record), and ends
// the program with status 128 + the signal number. Outside a sequence the lines are 0
// already and every trace is complete on disk; the handler then calls the host's hook if
// one was given (it must be async-signal-safe, for example requestEnd(128 + signo), so
// the host ends the program by its own exit path), else it ends the program at once with
// status 128 + the signal number.
//
// A crash or a failed assertion (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL) inside a sequence
// drives the lines to 0 the same way, then the signal goes on to what it did before.
#pragma once

namespace korvan {

using SignalHook = void (*)(int signo);

// Installs the handlers (again, if called again, with the new hook).
void installSignalSafety(SignalHook outsideSequence = nullptr);

// Marks the running sequence for the handler: the protocol holds one while it writes.
class SequenceScope {
public:
    SequenceScope();
    ~SequenceScope();
    SequenceScope(const SequenceScope&) = delete;
    SequenceScope& operator=(const SequenceScope&) = delete;
};

}  // namespace korvan
