/*
 * Describes a station's devices and groups to Home Assistant as MQTT discovery messages, one JSON
 * config per switch or button, and works out which earlier ones to withdraw. announcedGroups()
 * finds the groups a topic can name, and discoveryConfigs() builds the wanted messages.
 * writeAnnounced() keeps their topics in a file, readAnnounced() gets them back, and
 * discoveryUpdate() compares such a list with the wanted one. The topic's shape is spelled out
 * separately in configTopic(), discoveryWildcard(), isDiscoveryTopic() and the line filter of
 * readAnnounced(), so these must change together.
 */
#include "station/Discovery.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "store/FileReplace.h"
#include "store/GroupFile.h"

#ifndef KORVAN_VERSION
#define KORVAN_VERSION "0.0.0"
#endif

namespace korvan::station {
namespace {

using nlohmann::json;

constexpr std::string_view kDataSuffix = ".data";

// Home Assistant takes only [a-zA-Z0-9_-] in an object id; every other byte of a group name,
// and '_' itself so that two names never meet, becomes _ and two hex digits.
std::string objectId(const std::string& name)
{
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') {
            id += static_cast<char>(c);
        } else {
            // The name "a_b c" becomes "a_5fb_20c". The loop variable is unsigned so that a byte
            // from 0x80 up gives an index of 8 to 15 here, not a negative one.
            id += '_';
            id += hex[c >> 4];
            id += hex[c & 15];
        }
    }
    return id;
}

// Home Assistant groups entities by these identifiers, so every config of a station must carry the
// same ones to appear under one device.
json deviceBlock(const std::string& station)
{
    return {{"identifiers", json::array({"korvan_" + station})},
            {"name", "korvan " + station},
            {"model", "korvan station"},
            {"manufacturer", "korvan"},
            {"sw_version", KORVAN_VERSION}};
}

// Under Home Assistant's node id, so that one ACL pattern (homeassistant/+/korvan_%u/#)
// covers every entity of a station.
std::string configTopic(const char* component, const std::string& station, const std::string& object)
{
    return "homeassistant/" + std::string(component) + "/korvan_" + station + "/" + object + "/config";
}

// Home Assistant sends its commands through this, so that they name it in the audit log.
constexpr const char* kCommandTemplate = R"({"state": "{{ value }}", "client": "home assistant"})";

// A name that is not valid UTF-8 gets replacement characters; the default error handler of dump()
// would throw instead.
std::string text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string discoveryWildcard(const std::string& station) { return "homeassistant/+/korvan_" + station + "/+/config"; }

bool isDiscoveryTopic(std::string_view topic, const std::string& station)
{
    // homeassistant / COMPONENT / korvan_STATION / OBJECT / config
    std::vector<std::string_view> levels;
    // Empty levels are kept: "homeassistant//korvan_x/1/config" still splits into five, and is
    // then refused for its empty component.
    for (std::size_t start = 0;;) {
        const std::size_t slash = topic.find('/', start);
        levels.push_back(topic.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    // The size is compared first, since the indexing after it relies on five levels.
    return levels.size() == 5 && levels[0] == "homeassistant" && levels[2] == "korvan_" + station &&
           levels[4] == "config" && !levels[1].empty() && !levels[3].empty();
}

std::vector<Announcement> discoveryConfigs(const std::string& station, const std::map<int, std::string>& devices,
                                           const std::vector<std::string>& groups, bool allowAll)
{
    const std::string base = "korvan/" + station + "/";
    const std::string availability = base + "availability";
    std::vector<Announcement> configs;
    for (const auto& [device, name] : devices) {
        // Built from the device number and not its name: Home Assistant knows an entity by this
        // id, so a renamed device stays the same entity.
        const std::string id = "korvan_" + station + "_" + std::to_string(device);
        const std::string topic = base + "device/" + std::to_string(device) + "/";
        const json config = {{"name", name},
                             {"unique_id", id},
                             {"command_topic", topic + "set"},
                             {"state_topic", topic + "state"},
                             {"availability_topic", availability},
                             {"payload_on", "ON"},
                             {"payload_off", "OFF"},
                             {"command_template", kCommandTemplate},
                             {"state_on", "ON"},
                             {"state_off", "OFF"},
                             {"retain", false},
                             {"qos", 1},
                             {"device", deviceBlock(station)}};
        configs.push_back({configTopic("switch", station, std::to_string(device)), text(config)});
    }
    // A button for ON and one for OFF: each group, then all devices.
    std::vector<std::pair<std::string, std::string>> targets;  // (object id, name) with their topic
    for (const std::string& group : groups)
        targets.push_back({"group_" + objectId(group), group});
    if (allowAll)
        targets.push_back({"all", ""});
    for (const auto& [target, group] : targets) {
        for (const char* word : {"ON", "OFF"}) {
            // The second letter tells the words apart: N in "ON", F in "OFF".
            const std::string lower = word[1] == 'N' ? "on" : "off";
            const std::string object = target + "_" + lower;
            const std::string id = "korvan_" + station + "_" + object;
            // The command topic holds the group name as it is, while the ids hold the encoded
            // form: for group "a_b" of station x, korvan/x/group/a_b/set beside group_a_5fb_on.
            const json config = {{"name", group.empty() ? std::string("All ") + word : "Group " + group + " " + word},
                                 {"unique_id", id},
                                 {"command_topic", base + (group.empty() ? "all" : "group/" + group) + "/set"},
                                 {"payload_press", word},
                                 {"command_template", kCommandTemplate},
                                 {"availability_topic", availability},
                                 {"retain", false},
                                 {"qos", 1},
                                 {"device", deviceBlock(station)}};
            configs.push_back({configTopic("button", station, object), text(config)});
        }
    }
    return configs;
}

std::vector<std::string> announcedGroups(const std::filesystem::path& dir, std::vector<std::string>& skipped)
{
    std::vector<std::string> groups;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(kDataSuffix))
            continue;
        const std::string name = file.substr(0, file.size() - kDataSuffix.size());
        // Such names are passed over without a word; only a valid name that no topic can carry is
        // reported through skipped.
        if (!isValidGroupName(name))
            continue;
        const bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
        if (!printable || name.find_first_of("+#") != std::string::npos)
            skipped.push_back("group file " + file +
                              ": the name is not printable ASCII or holds + or #, so no MQTT topic can name it");
        else
            groups.push_back(name);
    }
    // Set when the directory cannot be opened, a missing one included: the loop has then run zero
    // times and the list is empty.
    if (error)
        skipped.push_back("groups in " + dir.string() + ": " + error.message());
    // Directory order is unspecified; sorting gives the same groups the same order of
    // announcements each time.
    std::sort(groups.begin(), groups.end());
    return groups;
}

std::vector<std::string> readAnnounced(const std::filesystem::path& file)
{
    std::vector<std::string> topics;
    // A file that cannot be opened reads as an empty list, from which discoveryUpdate() withdraws
    // nothing.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("homeassistant/") && line.ends_with("/config"))
            topics.push_back(line);
    return topics;
}

std::optional<std::string> writeAnnounced(const std::filesystem::path& file, const std::vector<Announcement>& configs)
{
    std::string lines;
    // The topic alone is enough to withdraw a config later, so the payload is not stored.
    for (const Announcement& config : configs)
        lines += config.topic + "\n";
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // A directory that already exists is no error here.
    if (error)
        return file.parent_path().string() + ": cannot create the directory: " + error.message();
    return replaceFile(file, lines, 0600);
}

// An empty payload makes Home Assistant remove the entity. With A and B before, and B and C
// wanted, the result is A with an empty payload, then B and C in full; B is repeated because its
// payload may have changed under the same topic.
std::vector<Announcement> discoveryUpdate(const std::vector<std::string>& before,
                                          const std::vector<Announcement>& wanted)
{
    std::set<std::string> kept;
    for (const Announcement& config : wanted)
        kept.insert(config.topic);
    std::vector<Announcement> update;
    for (const std::string& topic : before)
        if (!kept.contains(topic))
            update.push_back({topic, ""});
    update.insert(update.end(), wanted.begin(), wanted.end());
    return update;
}

}  // namespace korvan::station
