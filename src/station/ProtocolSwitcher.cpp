#include "station/ProtocolSwitcher.h"

#include <cstdint>

#include "store/AuditRecord.h"
#include "store/GroupFile.h"
#include "sending/protocol.h"

namespace korvan::station {
namespace {

std::vector<Outcome> outcomesOf(const SendResult& result)
{
    std::vector<Outcome> outcomes;
    for (const CommandResult& command : result.commands)
        outcomes.push_back({command.device, command.words()});
    return outcomes;
}

}  // namespace

std::vector<Outcome> ProtocolSwitcher::carryOut(const Request& request)
{
    const std::string origin = request.origin();
    switch (request.target) {
    case Target::Device:
        return outcomesOf(sendDevice(request.device, request.command, origin));
    case Target::All:
        return outcomesOf(sendAll(request.command, origin));
    case Target::Group:
        break;
    }

    GroupResult opened = GroupFile::openGroup(request.group, groupDir_);
    if (!opened.group)
        return {{std::nullopt, std::string(kOutcomeFailedPrefix) + "no group " + request.group + " (" + opened.error + ")"}};
    GroupFile& group = *opened.group;
    // Negative numbers can stand in a group file, but name no device: the sequence skips them.
    std::vector<std::int16_t> listed;
    for (int n = group.nextDevice(); n != -1; n = group.nextDevice())
        listed.push_back(static_cast<std::int16_t>(n));
    group.close();
    if (listed.empty())
        return {{std::nullopt, std::string(kOutcomeSkippedPrefix) + "the group is empty"}};
    return outcomesOf(sendDevices(listed, request.command, origin));
}

}  // namespace korvan::station
