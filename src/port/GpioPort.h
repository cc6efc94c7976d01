// The `gpio:CHIP:A,B,C` backend: D0, D1 and D2 of the protocol on three lines of one GPIO
// chip (a Raspberry Pi's header, an industrial PC's, a USB GPIO adapter's), through the
// kernel's GPIO character device and its v2 line uAPI. The syntax is in GpioSpec.h.
//
// The three lines are requested as outputs, at 0, for each sequence (begin() to end()) and
// released after it, under the lock of the chip's device node (PortLock.h), so the console,
// send, group and serve share the board, and between sequences the lines belong to nobody.
// Every value is one GPIO_V2_LINE_SET_VALUES ioctl on the request, which sets the three
// lines together, so a value never passes through another on its way; end() writes 0 before
// the release, since a released line keeps whatever level its driver gives it.
//
// The guardian (a fork made when the port is opened) shares the chip but not the requests
// made after it. So begin() hands each request over a socket pair made before the fork:
// sent into the receiving end, the request stays in flight there, open, without waking
// anyone. If the sender dies, the guardian's emergencyZero() receives it and drives the
// lines to 0 through it (and closes it at the guardian's end(), or its exit); otherwise the
// sender's end() takes it back out itself and closes it with its own, which releases the
// lines.
//
// Signals: emergencyZero is one ioctl on the request (or, with no request of its own, one
// recvmsg first); it allocates nothing and takes no lock.
#pragma once

#include <memory>
#include <variant>

#include "port/GpioChip.h"
#include "port/GpioSpec.h"
#include "port/ParallelPort.h"
#include "port/PortLock.h"

namespace korvan {

class GpioPort final : public ParallelPort {
public:
    struct Opened {
        std::unique_ptr<GpioPort> port;
        std::unique_ptr<PortLock> lock;
    };
    using Opening = std::variant<Opened, PortError>;

    // Finds the chip and lines; refuses a line that another program holds, naming it.
    static Opening open(const GpioSpec& spec);

    ~GpioPort() override;

    std::optional<PortError> write(std::uint8_t value) override;
    std::string name() const override { return name_; }
    bool reachesEquipment() const override { return true; }
    bool emergencyZero() noexcept override;
    std::optional<PortError> begin() override;
    void end() override;

private:
    GpioPort(GpioChip chip, GpioLines lines, const GpioSpec& spec, int sender, int keeper);

    // Why a line of the request is busy: who holds it.
    std::string busyText() const;
    int takeHandedRequest() noexcept;

    GpioChip chip_;
    GpioLines lines_;
    bool activeLow_;
    std::string consumer_;
    std::string name_;
    int request_ = -1;
    int sender_;         // the socket pair: requests are sent here...
    int keeper_;         // ...and wait here, for the guardian or for end()
    int handed_ = -1;    // a guardian's: the request it received
};

}  // namespace korvan
