// The parallel port's data register, as the program sees it: one byte written at a time,
// effective at once, never read back.
//
// The hardware. The equipment hangs on the data lines D0..D7 of a PC parallel port (pins 2
// to 9 of the DB-25; on the original machine the register at I/O address 0x378). Only D0,
// D1 and D2 are ever driven high, and only these six values are written:
//
//   value  lines    meaning                          held for
//   0      none     idle, and the gap between pulses 1 ms between count pulses, 40 ms to
//                                                    end a frame, until the next write
//   1      D0       start of a device frame          50 ms
//   2      D1       one units count pulse            1 ms
//   3      D0 D1    one tens count pulse             1 ms
//   4      D2       command ON                       50 ms
//   5      D0 D2    command OFF                      50 ms
//
// A device frame is the start pulse, then (device mod 10) units pulses, then (device div 10)
// tens pulses, each count pulse preceded by 1 ms of 0, then 40 ms of 0. The command pulse
// follows at once and ends with 0. The receiver counts the pulses to select the device and
// switches it when the command pulse ends; it never answers. Its acceptance windows are in
// Receiver.h. The lines must be 0 whenever no sequence runs.
//
// Backends (chosen by name at run time, see openPort.h):
//   ieee1284:NAME  a real port: through the kernel's ppdev (ieee1284:parport0, PpdevPort.h),
//                  else through libieee1284 (ieee1284:0x378, Ieee1284Port.h)
//   gpio:CHIP:A,B,C  D0, D1, D2 on three GPIO lines of one chip (GpioSpec.h, GpioPort.h)
//   sim            the receiver model: decodes the pulse train as the equipment would
//   none           writes go nowhere (but to any trace)
//   auto           the first real port that opens and claims, else sim with a warning
//
// Every sequence runs between begin() and end(): begin() makes the port this sender's (the
// port lock of PortLock.h, and the claim of a real port), end() gives it back once the lines
// are at 0, so between sequences other senders may use the port.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korvan {

struct PortError {
    std::string message;
    std::string detail = {};  // what lies behind the message, for --verbose and doctor, or empty
    bool unopened = false;    // the port itself could not be opened: nothing reached it
};

class ParallelPort {
public:
    virtual ~ParallelPort() = default;
    ParallelPort() = default;
    ParallelPort(const ParallelPort&) = delete;
    ParallelPort& operator=(const ParallelPort&) = delete;

    // Writes the data lines. On failure says why.
    virtual std::optional<PortError> write(std::uint8_t value) = 0;
    // The backend's name as shown to the operator ("sim", "none", "ieee1284:parport0").
    virtual std::string name() const = 0;
    // Whether the writes reach real lines, so that a command may be said to be sent; the
    // receiver model and `none` only simulate.
    virtual bool reachesEquipment() const { return false; }
    // Drives the lines to 0 from a signal handler or the guardian (a fork that shares the
    // open port): async-signal-safe (no allocation, no locks, no stdio), and safe to call
    // while write() is interrupted. True when the 0 reached the lines; traces record it then.
    virtual bool emergencyZero() noexcept = 0;

    // A sequence begins: the port is this sender's until end(). On failure nothing has been
    // written and the sequence is not sent.
    virtual std::optional<PortError> begin() { return std::nullopt; }
    // Since begin(): whether the port's last holder left it without ending its sequence (it
    // died, or its guardian zeroed the lines), so that the lines' last levels are unknown.
    virtual bool lastStateUnknown() const { return false; }
    // The sequence has ended with the lines at 0: the port is given back.
    virtual void end() {}
    // The sender died mid-sequence and its guardian has driven the lines to 0: the port is
    // given back as by end(), but the sequence was not ended by its sender.
    virtual void abandon() { end(); }
    // Which traces ended before the writes did, each said in a sentence, or none: a trace
    // whose reader stops taking it ends, and the sequence goes on. Told after a sequence.
    virtual std::optional<std::string> tracesIncomplete() const { return std::nullopt; }
};

}  // namespace korvan
