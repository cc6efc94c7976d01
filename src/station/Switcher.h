// What carries out a station's command: one device, a group or devices 0 to 19, switched on
// the port by the same sequences as the console, with the same lock and audit log. It says
// what became of each device command, in the audit log's words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "station/Request.h"

namespace korvan::station {

struct Outcome {
    std::optional<int> device;  // none when no device was reached (an empty or vanished group)
    std::string outcome;        // sent, sent on the second try, simulated, failed: ..., skipped: ...
};

// Whether the equipment (or the receiver model) now has the state the command set.
bool switched(const std::string& outcome);

class Switcher {
public:
    virtual ~Switcher() = default;
    virtual std::vector<Outcome> carryOut(const Request& request) = 0;
};

}  // namespace korvan::station
