#include "sending/troubleReport.h"

#include <cstdio>

namespace korvan {

void reportTroubles(const SendResult& result, Command command, const std::string& who)
{
    const char* word = command == Command::On ? "on" : "off";
    for (const CommandResult& c : result.commands) {
        // From the command the failed write belongs to, the rest is the port's failure.
        if (c.outcome == CommandResult::Outcome::failed && result.portFailure && c.why == result.portFailure->message)
            break;
        if (c.outcome == CommandResult::Outcome::failed)
            std::fprintf(stderr, "%s: device %d %s NOT sent: %s\n", who.c_str(), c.device, word, c.why.c_str());
        else if (c.outcome == CommandResult::Outcome::skipped)
            std::fprintf(stderr, "%s: device %d %s skipped: %s\n", who.c_str(), c.device, word, c.why.c_str());
    }
}

}  // namespace korvan
