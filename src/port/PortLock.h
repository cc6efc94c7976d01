// One sender at a time on each port, across processes and users: every sequence holds an
// exclusive flock(2) on a file that every sender of that port opens, for exactly the length
// of the sequence.
//
//   ieee1284:parportN   the device node itself (/dev/parportN): whoever may open the port
//                       may lock it
//   ieee1284:0x378 ...  a port without a device node (direct I/O, which needs root):
//                       /run/lock/korvan-ieee1284-NAME.lock
//   sim, none           one simulated port per user, shared by both:
//                       $XDG_RUNTIME_DIR/korvan/simulated-port.lock, else the same under
//                       /run/user/UID, else /tmp/korvan-UID/ (each directory private to the
//                       user, checked before use)
//
// flock, not fcntl record locks: a record lock belongs to the process and goes with any
// close() of the same file (libieee1284 closing its own descriptor of the device node would
// drop it); a flock belongs to the open file description, which a forked guardian shares,
// so the port stays locked until the guardian has put the lines back to 0.
//
// A sender that finds the port busy polls every millisecond on the monotonic clock (never
// the program's clock: under the headless host's virtual clock the wait takes wall time and
// virtual time stands still), says so after a second, naming the holder's pid from
// /proc/locks when it can, and gives up after the time the settings allow (port_wait).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "port/ParallelPort.h"

namespace korvan {

class PortLock final {
public:
    using Opened = std::variant<std::unique_ptr<PortLock>, PortError>;

    struct Wait {
        std::chrono::milliseconds limit{30000};
        std::chrono::milliseconds noticeAfter{1000};
        // Hears "the port is busy" and "the port is free again" (default: stderr).
        std::function<void(const std::string&)> notice;
        // Asked while waiting: true gives up at once (the program is ending).
        std::function<bool()> abandon;
    };

    // The device node of a real port (it must exist). `what` names the port in messages.
    static Opened openNode(const std::string& path, const std::string& what);
    // The lock file of a real port without a device node, shared by every user.
    static Opened openShared(const std::string& portName, const std::string& what);
    // The lock of this user's simulated port.
    static Opened openSimulated();
    // Any file, created private to the user if missing (for tests and the above).
    static Opened openFile(const std::string& path, const std::string& what);

    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // Takes the lock, waiting as `wait` says. On failure, why (the port stayed busy, or the
    // wait was abandoned); nothing is held then.
    std::optional<PortError> acquire(const Wait& wait);
    void release();

    // The mark that tells the next holder how the last one left the lines, kept in the lock
    // file (or, where that is a device node, in a small file beside it in /run/lock). Taken
    // with the lock: whether the last holder ended its sequence (a file never marked counts
    // as ended), and the mark then says "in use" until markEnded(). Where no mark can be kept,
    // the last state is always unknown.
    bool takeMark();
    void markEnded();

    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }
    // The pid that holds a lock on this file, if /proc/locks names one.
    std::optional<long> holder() const;

private:
    PortLock(int fd, std::string path, std::string what, int markFd);

    std::string busyText() const;

    int fd_;
    int markFd_;  // fd_, another file, or -1
    std::string path_;
    std::string what_;
};

// The directory of this user's simulated-port lock, created if missing and checked to be
// the user's own and private; on failure, why.
std::variant<std::string, PortError> simulatedLockDirectory();

}  // namespace korvan
