// The `ieee1284:NAME` backend where the kernel has no ppdev node for the port: a real
// parallel port through libieee1284's direct I/O (root only). Where /dev/parport* exists,
// PpdevPort.h drives the ports instead, and libieee1284 is never asked (its port search
// would claim every ppdev port; see there). The port is found by its libieee1284 name and
// opened for as long as the object lives, but claimed only for each sequence (begin() to
// end()), under the port's lock (PortLock.h), so other senders can use it between
// sequences. end() writes 0 before it releases the claim, because releasing and closing
// leave the lines as they were. Nothing is written outside a sequence, but for the 0 that
// opening writes under the lock: another sender may be using the port then.
//
// libieee1284 also lists guessed legacy addresses (0x278, 0x378, 0x3bc) that may not exist;
// a port counts only once it is opened and claimed. That claim is taken under the lock too,
// and leaves the lines at 0; when another sender holds the lock, the port is in use and so
// counts as present.
//
// Signals: ieee1284_write_data is one outb for direct I/O; it takes no lock and allocates
// nothing, so emergencyZero calls it from a signal handler. libieee1284 writes only while
// its own in-process flag says the port is claimed, which a guardian forked before the claim
// never sees set: emergencyZero claims first then (for direct I/O a claim is only that flag).
#pragma once

#include <memory>
#include <variant>

#include "port/ParallelPort.h"
#include "port/PortLock.h"
#include "port/PpdevPort.h"

struct parport;
struct parport_list;

namespace korvan {

class Ieee1284Port final : public ParallelPort {
public:
    // The port of that libieee1284 name ("0x378").
    static RealPortOpening open(const std::string& name);
    // The first port that opens and claims. Otherwise the error names the ports found that
    // would not open, or says that none was found; its detail lists the guessed addresses
    // that were tried as well.
    static RealPortOpening openFirst();

    ~Ieee1284Port() override;

    std::optional<PortError> write(std::uint8_t value) override;
    std::string name() const override;
    bool reachesEquipment() const override { return true; }
    bool emergencyZero() noexcept override;
    std::optional<PortError> begin() override;
    void end() override;

private:
    Ieee1284Port(std::unique_ptr<parport_list, void (*)(parport_list*)> ports, parport* port);

    std::unique_ptr<parport_list, void (*)(parport_list*)> ports_;
    parport* port_;
    bool claimed_ = false;
};

}  // namespace korvan
