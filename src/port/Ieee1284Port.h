// The `ieee1284:NAME` backend: a real parallel port through libieee1284, which reaches the
// data register through the kernel's ppdev driver (/dev/parportN) or direct I/O. The port
// is found by its libieee1284 name, opened and claimed for as long as the object lives;
// every write goes straight to the data register. The lines are written to 0 once the port
// is claimed, and again before it is released, because releasing and closing leave them
// as they were.
//
// libieee1284 also lists guessed legacy addresses (0x278, 0x378, 0x3bc) that may not exist;
// a port counts only once it is opened and claimed.
//
// Signals: ieee1284_write_data is one ioctl(PPWDATA) on ppdev, or one outb for direct I/O;
// it takes no lock and allocates nothing, so emergencyZero calls it from a signal handler.
#pragma once

#include <memory>
#include <variant>

#include "port/ParallelPort.h"

struct parport;
struct parport_list;

namespace korvan {

class Ieee1284Port final : public ParallelPort {
public:
    using Opened = std::variant<std::unique_ptr<Ieee1284Port>, PortError>;

    // The port of that libieee1284 name ("parport0", "0x378").
    static Opened open(const std::string& name);
    // The first port that opens and claims. Otherwise the error names the ports found that
    // would not open, or says that none was found; its detail lists the guessed addresses
    // that were tried as well.
    static Opened openFirst();

    ~Ieee1284Port() override;

    std::optional<PortError> write(std::uint8_t value) override;
    std::string name() const override;
    bool reachesEquipment() const override { return true; }
    void emergencyZero() noexcept override;

private:
    Ieee1284Port(std::unique_ptr<parport_list, void (*)(parport_list*)> ports, parport* port);

    std::unique_ptr<parport_list, void (*)(parport_list*)> ports_;
    parport* port_;
};

}  // namespace korvan
