#include "station/ProtocolSwitcher.h"

#include <cstdint>

#include "korvan/AuditRecord.h"
#include "korvan/GroupFile.h"
#include "korvan/protocol.h"

namespace korvan::station {
namespace {

std::string outcomeOf(const std::optional<PortError>& failure)
{
    return failure ? std::string(kOutcomeFailedPrefix) + failure->message : std::string(kOutcomeSent);
}

}  // namespace

std::vector<Outcome> ProtocolSwitcher::carryOut(const Request& request)
{
    const std::string origin = request.origin();
    switch (request.target) {
    case Target::Device:
        return {{request.device, outcomeOf(sendDevice(request.device, request.command, origin))}};
    case Target::All: {
        // A sequence of several commands ends at its first failed write; which of them went
        // out before it, the port cannot say, so then none counts as switched.
        const std::string outcome = outcomeOf(sendAll(request.command, origin));
        std::vector<Outcome> outcomes;
        for (int device = 0; device < 20; ++device)
            outcomes.push_back({device, outcome});
        return outcomes;
    }
    case Target::Group:
        break;
    }

    GroupResult opened = GroupFile::openGroup(request.group, groupDir_);
    if (!opened.group)
        return {{std::nullopt, std::string(kOutcomeFailedPrefix) +
                                   (opened.missing ? "no group " + request.group + " (no readable file " +
                                                         (groupDir_ / (request.group + ".data")).string() + ")"
                                                   : opened.error)}};
    std::optional<GroupFile>& group = opened.group;
    // Negative numbers can stand in a group file, but name no device: they are skipped.
    std::vector<int> listed;
    std::vector<std::int16_t> devices;
    for (int n = group->nextDevice(); n != -1; n = group->nextDevice()) {
        listed.push_back(n);
        if (n >= 0)
            devices.push_back(static_cast<std::int16_t>(n));
    }
    group->close();
    if (listed.empty())
        return {{std::nullopt, std::string(kOutcomeSkippedPrefix) + "the group is empty"}};
    const std::optional<PortError> failure =
        devices.empty() ? std::nullopt : sendDevices(devices, request.command, origin);
    std::vector<Outcome> outcomes;
    for (const int n : listed)
        outcomes.push_back({n, n < 0 ? std::string(kOutcomeSkippedPrefix) + "not a device number" : outcomeOf(failure)});
    return outcomes;
}

}  // namespace korvan::station
