#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "station/Station.h"

namespace korvan::station {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Published {
    std::string topic, payload;
    bool retain;
};

class RecordingPublisher final : public Publisher {
public:
    void publish(const std::string& topic, const std::string& payload, bool retain) override
    {
        std::lock_guard lock(mutex);
        messages.push_back({topic, payload, retain});
    }
    std::vector<json> results()
    {
        std::vector<json> out;
        for (const Published& m : messages)
            if (m.topic == "korvan/lab1/result")
                out.push_back(json::parse(m.payload));
        return out;
    }
    std::map<std::string, std::string> retained()
    {
        std::map<std::string, std::string> out;
        for (const Published& m : messages)
            if (m.retain)
                out[m.topic] = m.payload;
        return out;
    }
    std::mutex mutex;
    std::vector<Published> messages;
};

// Carries out every command with the outcome it is given, and remembers what it was asked.
class ScriptedSwitcher final : public Switcher {
public:
    std::vector<Outcome> carryOut(const Request& request) override
    {
        asked.push_back(request);
        return {{request.device, outcome}};
    }
    std::string outcome = "sent";
    std::vector<Request> asked;
};

class StationTest : public ::testing::Test {
protected:
    StationTest()
    {
        dir = fs::temp_directory_path() / ("korvan-station-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings.station = "lab1";
        settings.groupDir = dir;
        settings.devices = {{7, "Pump 1"}};
    }
    ~StationTest() override { fs::remove_all(dir); }

    Station make()
    {
        return Station(settings, out, switcher, dir / "announced", [this](const std::string& l) { log.push_back(l); },
                       [this] { return now; });
    }
    void receive(Station& station, std::string_view topic, std::string_view payload)
    {
        station.received({topic, payload, false, "dash"});
    }

    fs::path dir;
    StationSettings settings;
    RecordingPublisher out;
    ScriptedSwitcher switcher;
    std::vector<std::string> log;
    Station::Clock::time_point now{};
};

TEST_F(StationTest, ASentCommandSetsTheRetainedStateAndIsReported)
{
    Station station = make();
    station.connected();
    EXPECT_EQ(out.retained()["korvan/lab1/availability"], "online");
    receive(station, "korvan/lab1/device/7/set", "ON");
    ASSERT_TRUE(station.sendNext());
    EXPECT_EQ(out.retained()["korvan/lab1/device/7/state"], "ON");
    const auto results = out.results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["device"], 7);
    EXPECT_EQ(results[0]["command"], "on");
    EXPECT_EQ(results[0]["origin"], "mqtt dash");
    EXPECT_EQ(results[0]["outcome"], "sent");
    EXPECT_TRUE(results[0].contains("time"));

    // After a reconnection the known states come back.
    out.messages.clear();
    station.connected();
    EXPECT_EQ(out.retained()["korvan/lab1/device/7/state"], "ON");
}

TEST_F(StationTest, AFailedCommandLeavesTheStateAsItWas)
{
    Station station = make();
    receive(station, "korvan/lab1/device/7/set", "ON");
    station.sendNext();
    switcher.outcome = "failed: the trace cannot be written";
    receive(station, "korvan/lab1/device/7/set", "OFF");
    station.sendNext();
    EXPECT_EQ(out.retained()["korvan/lab1/device/7/state"], "ON");
    EXPECT_EQ(out.results().back()["outcome"], "failed: the trace cannot be written");
}

TEST_F(StationTest, RejectedMessagesAreAnsweredAndNeverQueued)
{
    Station station = make();
    receive(station, "korvan/lab1/device/7/set", "maybe");
    receive(station, "korvan/lab1/group/nosuch/set", "ON");
    station.stop();
    EXPECT_FALSE(station.sendNext());
    EXPECT_TRUE(switcher.asked.empty());
    const auto results = out.results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0]["outcome"].get<std::string>().starts_with("rejected: "));
    EXPECT_NE(results[1]["outcome"].get<std::string>().find("no group nosuch"), std::string::npos);
}

TEST_F(StationTest, TheQueueIsBoundedAndOldCommandsExpire)
{
    settings.queue = 2;
    settings.maxAge = std::chrono::seconds(60);
    Station station = make();
    for (int device = 1; device <= 3; ++device)
        receive(station, "korvan/lab1/device/" + std::to_string(device) + "/set", "ON");
    EXPECT_NE(out.results().at(0)["outcome"].get<std::string>().find("queue is full"), std::string::npos);
    now += std::chrono::seconds(61);
    station.sendNext();
    station.sendNext();
    EXPECT_TRUE(switcher.asked.empty());
    const auto results = out.results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[1]["outcome"].get<std::string>().starts_with("expired: "));
    EXPECT_EQ(results[1]["device"], 1);
    EXPECT_EQ(results[2]["device"], 2);
}

TEST_F(StationTest, CommandsAreCarriedOutInArrivalOrderAndRepeatsAreMarked)
{
    Station station = make();
    receive(station, "korvan/lab1/device/3/set", "ON");
    receive(station, "korvan/lab1/device/1/set", "OFF");
    receive(station, "korvan/lab1/device/3/set", "ON");
    while (switcher.asked.size() < 3)
        station.sendNext();
    EXPECT_EQ(switcher.asked[0].device, 3);
    EXPECT_EQ(switcher.asked[1].device, 1);
    EXPECT_EQ(switcher.asked[2].device, 3);
    const auto results = out.results();
    EXPECT_FALSE(results[0].contains("duplicate"));
    EXPECT_EQ(results[2]["duplicate"], true);
}

TEST_F(StationTest, StoppingReportsWhatStillWaited)
{
    Station station = make();
    receive(station, "korvan/lab1/device/4/set", "ON");
    station.stop();
    // What arrives while the station stops is refused as such, not as a full queue.
    receive(station, "korvan/lab1/device/5/set", "ON");
    station.leave();
    EXPECT_TRUE(switcher.asked.empty());
    EXPECT_TRUE(out.results().at(0)["outcome"].get<std::string>().starts_with("not sent: "));
    EXPECT_EQ(out.results().at(1)["outcome"], "rejected: the station is stopping");
    EXPECT_EQ(out.retained()["korvan/lab1/availability"], "offline");
}

TEST_F(StationTest, DiscoveryAnnouncesNamedDevicesAndGroupsAndClearsRemovedOnes)
{
    std::ofstream(dir / "pumps.data") << " 1 2 -1";
    Station station = make();
    station.connected();
    auto retained = out.retained();
    const json config = json::parse(retained.at("homeassistant/switch/korvan_lab1_7/config"));
    for (const char* key : {"name", "unique_id", "command_topic", "state_topic", "availability_topic", "payload_on",
                            "payload_off", "retain", "device"})
        EXPECT_TRUE(config.contains(key)) << key;
    EXPECT_EQ(config["name"], "Pump 1");
    EXPECT_EQ(config["command_topic"], "korvan/lab1/device/7/set");
    EXPECT_EQ(config["retain"], false);
    EXPECT_EQ(config["device"]["identifiers"][0], "korvan_lab1");
    EXPECT_EQ(config["device"]["model"], "korvan station");
    EXPECT_TRUE(config["device"].contains("sw_version"));
    int buttons = 0;
    for (const auto& [topic, payload] : retained)
        if (topic.starts_with("homeassistant/button/")) {
            ++buttons;
            const json button = json::parse(payload);
            EXPECT_EQ(button["command_topic"], "korvan/lab1/group/pumps/set");
        }
    EXPECT_EQ(buttons, 2);

    // Device 7 taken out of the settings: its entity is deleted by an empty retained config.
    settings.devices.clear();
    out.messages.clear();
    Station later = make();
    later.connected();
    retained = out.retained();
    ASSERT_TRUE(retained.contains("homeassistant/switch/korvan_lab1_7/config"));
    EXPECT_EQ(retained["homeassistant/switch/korvan_lab1_7/config"], "");
}

}  // namespace
}  // namespace korvan::station
