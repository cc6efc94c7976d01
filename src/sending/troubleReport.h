// What the operator is told on stderr when a sequence did not go as asked: one line for
// each command whose timing was disturbed on both tries or that was skipped as no device.
// A failed write ends the whole sequence; its one line is the caller's, who knows the
// words for it.
#pragma once

#include <string>

#include "sending/protocol.h"

namespace korvan {

// `who` starts each line ("korvan", "korvan send").
void reportTroubles(const SendResult& result, Command command, const std::string& who);

}  // namespace korvan
