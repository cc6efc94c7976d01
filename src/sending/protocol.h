// The device protocol: the pulse trains that select a device and switch it, and the
// sequences the screens and the command line send. The hardware side is documented in
// port/ParallelPort.h; timing and values are in protocol.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "port/ParallelPort.h"

namespace korvan {

enum class Command : std::uint8_t { On = 4, Off = 5 };

// The port every sequence writes to (installed by start-up or the command line).
void setPort(ParallelPort* port);
ParallelPort* currentPort();

// Start-up: drive the data lines to 0.
std::optional<PortError> resetPort();

// One device frame: returns the number of count pulses sent (0 for a negative number).
// On its own it has no way to report a failed write: the sequences below do.
int out(int a);

// What became of one command. words() are the audit log's outcome words: "sent", "sent on
// the second try" (the first try's timing fell outside the receiver's windows), "simulated"
// (sim or none, in time on the first or the second try), "failed: WHY" (a failed write, or
// the timing disturbed on both tries) and "skipped: WHY" (a number that is no device, or a
// command after the port failed).
struct CommandResult {
    enum class Outcome { sent, sentOnSecondTry, simulated, failed, skipped };
    int device = 0;
    Outcome outcome = Outcome::skipped;
    std::string why;  // for failed and skipped
    int tries = 0;    // how often its frame went out: 2 when the first try was disturbed
    std::string words() const;
};

// What became of a sequence: each command asked for, in order, and the failed write that
// ended the sequence, if one did.
struct SendResult {
    std::vector<CommandResult> commands;
    std::optional<PortError> portFailure;
    // Every command reached the equipment (or the simulation) in time; a number that is no
    // device is skipped and does not count against it.
    bool delivered() const;
};

// The sequences, each ending with the lines at 0. Each command is checked against the
// receiver's windows once its writes are done, and sent once more after a quiet gap when
// they fell outside; a command disturbed twice has failed and the sequence goes on with
// the next. A failed write ends the sequence (writing 0 if it can). Every command goes to
// the audit log, with its `origin` ("panel", "all", "group NAME", "command line").
SendResult sendDevice(int device, Command command, const std::string& origin);
SendResult sendAll(Command command, const std::string& origin);
SendResult sendDevices(std::span<const std::int16_t> devices, Command command, const std::string& origin);

}  // namespace korvan
