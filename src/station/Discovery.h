// Home Assistant's MQTT discovery for a station: a retained config message per entity under
// homeassistant/, which Home Assistant turns into a switch (a named device of the settings'
// [devices] table) or a button (a group file, and `all` where allow_all is set: one for ON,
// one for OFF), at Home Assistant's
// node id level: homeassistant/COMPONENT/korvan_STATION/OBJECT/config. All of a station's
// entities belong to one Home Assistant device, "korvan STATION". An entity is deleted by an
// empty retained config: the station clears what it finds of its own on the broker and no
// longer announces, and what a file in its state directory says it announced before (which
// also holds the topics of earlier versions, outside the node id).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvan::station {

struct Announcement {
    std::string topic;
    std::string payload;  // JSON; empty to delete the entity
};

// Where Home Assistant says it has started (payload "online"): every config again.
inline constexpr std::string_view kBirthTopic = "homeassistant/status";

// The configs for the devices and groups of a station, in a stable order.
std::vector<Announcement> discoveryConfigs(const std::string& station, const std::map<int, std::string>& devices,
                                           const std::vector<std::string>& groups, bool allowAll);

// Every config topic of the station's on the broker: homeassistant/+/korvan_STATION/+/config.
std::string discoveryWildcard(const std::string& station);
bool isDiscoveryTopic(std::string_view topic, const std::string& station);

// The groups of `dir` a broker can carry: valid group names of *.data files whose names are
// printable ASCII without the MQTT wildcards + and #, sorted. The others are named in
// `skipped` with the reason.
std::vector<std::string> announcedGroups(const std::filesystem::path& dir, std::vector<std::string>& skipped);

// The config topics announced last time (one a line); none for a missing file.
std::vector<std::string> readAnnounced(const std::filesystem::path& file);
std::optional<std::string> writeAnnounced(const std::filesystem::path& file, const std::vector<Announcement>& configs);

// What to publish: an empty config for every topic announced before and no longer wanted,
// then the wanted configs.
std::vector<Announcement> discoveryUpdate(const std::vector<std::string>& before,
                                          const std::vector<Announcement>& wanted);

}  // namespace korvan::station
