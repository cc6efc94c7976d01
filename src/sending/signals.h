// What signals do, so that the data lines are 0 whatever ends the program.
//
// Every catchable signal whose default action ends the process (HUP, INT, QUIT, ILL, TRAP,
// ABRT, BUS, FPE, USR1, SEGV, USR2, ALRM, TERM, STKFLT, XCPU, VTALRM, PROF, IO, PWR, SYS):
// during a sequence the handler drives the lines to 0 at once through the port's
// async-signal-safe emergencyZero (which also writes the traces' last record), then ends the
// program as the signal would have (the default action again, or what was installed before,
// such as a sanitizer's report: status 128 + N to a shell, or a core dump). Outside a
// sequence the lines are 0 already and every trace is complete on disk; SIGINT, SIGTERM and
// SIGHUP then go to the host's hook if one was given (it must be async-signal-safe, for
// example requestEnd(128 + signo), so the host ends the program by its own exit path), and
// every other signal ends the program as it would have.
//
// The stop signals TSTP, TTIN and TTOU during a sequence are held until the sequence has
// ended with the lines at 0 and the port is given back, then take effect; outside a
// sequence they stop the program at once. (SIGSTOP cannot be held.) A SIGCONT during the
// sequence takes a held stop back, as it would have continued a stopped program.
//
// SIGPIPE and SIGXFSZ are ignored: a write into a pipe whose reader has gone, or beyond the
// file size limit, fails (EPIPE, EFBIG) and the sequence ends by its failure path.
#pragma once

namespace korvan {

using SignalHook = void (*)(int signo);

// Installs the handlers (again, if called again, with the new hook).
void installSignalSafety(SignalHook outsideSequence = nullptr);

// Marks the running sequence for the handlers: the protocol holds one while it writes.
class SequenceScope {
public:
    SequenceScope();
    ~SequenceScope();
    SequenceScope(const SequenceScope&) = delete;
    SequenceScope& operator=(const SequenceScope&) = delete;
};

}  // namespace korvan
