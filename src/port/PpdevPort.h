// The `ieee1284:parportN` backend where the kernel drives the port (parport_pc and ppdev):
// its device node /dev/parportN, spoken to directly with ppdev's ioctls. libieee1284 is not
// used here because its port search opens every /dev/parport* and claims it with a blocking
// PPCLAIM to learn what the port can do, and ppdev runs every ioctl of every open port under
// one mutex, which a blocked claim keeps: a korvan searching for ports while another one
// sends would stop that sender, unkillable, in its next write, with a line high.
//
// So nothing here claims the port outside the port's lock (PortLock.h), the only claim is
// begin()'s, and a port that another driver holds (the printer driver lp printing) is
// refused at once instead of waited for in the kernel. The port is opened for as long as
// the object lives and claimed for each sequence; end() writes 0 before it releases the
// claim. Opening claims the port once, under the lock, to leave its lines at 0 (the
// kernel's device-ID probe leaves 4 on them after the driver is loaded), unless another
// sender holds the port then, whose sequence ends at 0.
//
// The claim belongs to the open file, which a forked guardian shares: emergencyZero is one
// PPWDATA on that file, which reaches the port whenever the file holds the claim, whatever
// the process calling it knows (async-signal-safe: one ioctl).
//
// Not PPEXCL: ppdev registers a port's user at its first claim and only forgets it when the
// file is closed, so an exclusive user would keep every other korvan (the console, `send`,
// `serve`) off the port for as long as it runs, not only for its sequences.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "port/ParallelPort.h"
#include "port/PortLock.h"

namespace korvan {

// A real port as it was opened, with its lock.
struct OpenedRealPort {
    std::unique_ptr<ParallelPort> port;
    std::unique_ptr<PortLock> lock;
    bool inUse = false;  // another sender held the lock: the port was neither claimed nor zeroed
    std::string zeroed;  // what opening found on the lines and did, for --verbose and doctor
};
using RealPortOpening = std::variant<OpenedRealPort, PortError>;

class PpdevPort final : public ParallelPort {
public:
    // The names of the ports that have a ppdev node (parport0, ...), in order.
    static std::vector<std::string> found();
    // The port of that name ("parport0").
    static RealPortOpening open(const std::string& name);
    // The first port of found() that opens and claims.
    static RealPortOpening openFirst();

    ~PpdevPort() override;

    std::optional<PortError> write(std::uint8_t value) override;
    std::string name() const override { return "ieee1284:" + name_; }
    bool reachesEquipment() const override { return true; }
    bool emergencyZero() noexcept override;
    std::optional<PortError> begin() override;
    void end() override;

private:
    PpdevPort(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    std::optional<PortError> claim();

    int fd_;
    std::string name_;
    bool claimed_ = false;
};

}  // namespace korvan
