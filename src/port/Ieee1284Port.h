// The `ieee1284:NAME` backend: a real parallel port through libieee1284, which reaches the
// data register through the kernel's ppdev driver (/dev/parportN) or direct I/O. The port
// is found by its libieee1284 name and opened for as long as the object lives, but claimed
// only for each sequence (begin() to end()), under the port's lock (PortLock.h), so other
// senders can use it between sequences. end() writes 0 before it releases the claim,
// because releasing and closing leave the lines as they were. Nothing is written outside a
// sequence: another sender may be using the port then.
//
// libieee1284 also lists guessed legacy addresses (0x278, 0x378, 0x3bc) that may not exist;
// a port counts only once it is opened and claimed. That test claim is taken under the lock
// too; when another sender holds the lock, the port is in use and so counts as present.
//
// Signals: ieee1284_write_data is one ioctl(PPWDATA) on ppdev, or one outb for direct I/O;
// it takes no lock and allocates nothing, so emergencyZero calls it from a signal handler.
#pragma once

#include <memory>
#include <variant>

#include "port/ParallelPort.h"
#include "port/PortLock.h"

struct parport;
struct parport_list;

namespace korvan {

class Ieee1284Port final : public ParallelPort {
public:
    struct Opened {
        std::unique_ptr<Ieee1284Port> port;
        std::unique_ptr<PortLock> lock;
        bool inUse = false;  // another sender held the lock: the test claim was not tried
    };
    using Opening = std::variant<Opened, PortError>;

    // The port of that libieee1284 name ("parport0", "0x378").
    static Opening open(const std::string& name);
    // The first port that opens and claims. Otherwise the error names the ports found that
    // would not open, or says that none was found; its detail lists the guessed addresses
    // that were tried as well.
    static Opening openFirst();

    ~Ieee1284Port() override;

    std::optional<PortError> write(std::uint8_t value) override;
    std::string name() const override;
    bool reachesEquipment() const override { return true; }
    void emergencyZero() noexcept override;
    std::optional<PortError> begin() override;
    void end() override;

private:
    Ieee1284Port(std::unique_ptr<parport_list, void (*)(parport_list*)> ports, parport* port);

    std::unique_ptr<parport_list, void (*)(parport_list*)> ports_;
    parport* port_;
    bool claimed_ = false;
};

}  // namespace korvan
