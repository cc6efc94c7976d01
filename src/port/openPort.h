// Opening a port backend by its name on the command line or in the settings:
// "auto", "sim", "none", "ieee1284:NAME" or "gpio:CHIP:A,B,C" (see ParallelPort.h), with the lock that every
// sender of that port takes for each sequence (see PortLock.h).
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "port/ParallelPort.h"
#include "port/PortLock.h"
#include "port/PpdevPort.h"

namespace korvan {

struct OpenedPort {
    std::unique_ptr<ParallelPort> port;
    std::unique_ptr<PortLock> lock;
    std::string warning;  // for the operator on stderr (auto fell back to sim), or empty
    std::string detail = {};  // what lies behind the warning, for --verbose, or empty
};

// Whether spec names a backend at all (the rest is up to openPort).
bool isPortSpec(const std::string& spec);

// What `auto` does when no real port opens: the console falls back to the receiver model
// with a warning; the commands that switch equipment from the command line fail instead,
// so that a script is never told that the plant was switched.
enum class AutoFallback { receiverModel, refuse };

// The first real port that opens and claims: the kernel's ppdev ports where there are any
// (PpdevPort.h), else libieee1284's (Ieee1284Port.h). It is left at 0.
RealPortOpening openFirstRealPort();

std::variant<OpenedPort, PortError> openPort(const std::string& spec,
                                             AutoFallback fallback = AutoFallback::receiverModel);

}  // namespace korvan
