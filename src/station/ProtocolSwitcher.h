// The switcher of a running station: the protocol's sequences on the installed port, group
// files read from the station's group directory when their turn comes.
#pragma once

#include <filesystem>

#include "station/Switcher.h"

namespace korvan::station {

class ProtocolSwitcher final : public Switcher {
public:
    explicit ProtocolSwitcher(std::filesystem::path groupDir) : groupDir_(std::move(groupDir)) {}

    std::vector<Outcome> carryOut(const Request& request) override;

private:
    std::filesystem::path groupDir_;
};

}  // namespace korvan::station
