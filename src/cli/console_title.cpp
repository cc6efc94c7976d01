/*
 * Builds the window title from the port: its name if it reaches equipment, otherwise words saying
 * nothing is switched.
 */
#include "cli/console_title.h"

namespace korvan::cli {

std::string consoleTitle(const ParallelPort& port)
{
    if (port.reachesEquipment())
        return "korvan — " + port.name();
    if (port.name() == "sim")
        return "korvan — receiver model, no equipment switched";
    return "korvan — port " + port.name() + ", no equipment switched";
}

}  // namespace korvan::cli
