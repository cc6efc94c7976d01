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
    // A damaged file is switched up to the damage, as the console does; what it may have
    // held beyond is said to be left out, so no one takes the group for switched whole.
    std::vector<Outcome> outcomes;
    if (!listed.empty())
        outcomes = outcomesOf(sendDevices(listed, request.command, origin));
    if (group.damage())
        outcomes.push_back({std::nullopt, std::string(kOutcomeSkippedPrefix) +
                                              "whatever follows the damage in the group file: " + *group.damage()});
    else if (listed.empty())
        outcomes.push_back({std::nullopt, std::string(kOutcomeSkippedPrefix) + "the group is empty"});
    return outcomes;
}

}  // namespace korvan::station
