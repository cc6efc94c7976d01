// The console window's title: it names the real port in use, or says plainly that nothing
// is switched, since the console's own screens speak the same words on every backend.
#pragma once

#include <string>

#include "port/ParallelPort.h"

namespace korvan::cli {

std::string consoleTitle(const ParallelPort& port);

}  // namespace korvan::cli
