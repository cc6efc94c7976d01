// The device protocol: the pulse trains that select a device and switch it, and the
// sequences the screens and the command line send. The hardware side is documented in
// port/ParallelPort.h; timing and values are in protocol.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

// The sequences, each ending with the lines at 0. `origin` goes to the audit log
// ("panel", "all", "group NAME", "command line"). A failed write ends the sequence, writes
// 0 if it can, and is returned.
std::optional<PortError> sendDevice(int device, Command command, const std::string& origin);
std::optional<PortError> sendAll(Command command, const std::string& origin);
std::optional<PortError> sendDevices(std::span<const std::int16_t> devices, Command command,
                                     const std::string& origin);

}  // namespace korvan
