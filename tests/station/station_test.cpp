/*
 * Runs a Station against a recording publisher, a scripted switcher and a clock that the tests
 * move by hand, so that no broker, port or waiting is involved. Messages enter through received(),
 * which answers bad ones at once and queues good ones; sendNext() then takes them to the switcher
 * and publishes the result and, after success, the retained state. When following the audit log,
 * the state comes from recorded() instead. The discovery tests check which Home Assistant configs
 * are published and withdrawn as settings, group files and retained broker messages change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "station/Discovery.h"
#include "station/Station.h"

namespace korvan::station {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The correlation stays empty for ordinary publications; only respond() fills it in.
struct Published {
    std::string topic, payload;
    bool retain;
    std::string correlation = {};
};

class RecordingPublisher final : public Publisher {
public:
    void publish(const std::string& topic, const std::string& payload, bool retain) override
    {
        std::lock_guard lock(mutex);
        messages.push_back({topic, payload, retain});
    }
    void respond(const std::string& topic, const std::string& payload, const std::string& correlation) override
    {
        std::lock_guard lock(mutex);
        messages.push_back({topic, payload, false, correlation});
    }
    // Picks out the common result topic in publishing order. Copies sent to a response topic are
    // not among them, so a test can count both separately.
    std::vector<json> results()
    {
        std::vector<json> out;
        for (const Published& m : messages)
            if (m.topic == "korvan/lab1/result")
                out.push_back(json::parse(m.payload));
        return out;
    }
    // Later messages overwrite earlier ones, which leaves the last retained payload of each topic,
    // much as a broker would. Unlike a broker it keeps an entry whose payload is empty, and that
    // is how the tests see a withdrawal.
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
        // One outcome for the request's device. The text is read at the time of the call, so a
        // test can change it between two calls of sendNext().
        return {{request.device, outcome}};
    }
    std::string outcome = "sent";
    std::vector<Request> asked;
};

// Each test changes settings first and calls make() afterwards. The station's callbacks refer to
// this fixture, so a station has to be a local of the test and end before the fixture does.
class StationTest : public ::testing::Test {
protected:
    StationTest()
    {
        // The process id and the test's name keep tests that run in parallel out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("korvan-station-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a directory left by an aborted run could otherwise
        // bring old group files or an old announced list into this test.
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings.station = "lab1";
        settings.groupDir = dir;
        settings.devices = {{7, "Pump 1"}};
    }
    ~StationTest() override { fs::remove_all(dir); }

    Station make()
    {
        // The announced file lies in the test's directory, so a second station made in the same
        // test finds what the first one wrote. The clock callback returns the member now, and time
        // stands still until a test adds to it.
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
    // received() has only queued the command; the switcher is asked and the state published within
    // this call.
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
    // The record was emptied just before, so the ON found below can only come from this second
    // connection.
    station.connected();
    EXPECT_EQ(out.retained()["korvan/lab1/device/7/state"], "ON");
}

TEST_F(StationTest, AFailedCommandLeavesTheStateAsItWas)
{
    Station station = make();
    station.connected();
    receive(station, "korvan/lab1/device/7/set", "ON");
    station.sendNext();
    switcher.outcome = "failed: the trace cannot be written";
    receive(station, "korvan/lab1/device/7/set", "OFF");
    station.sendNext();
    // The OFF did not go out, so the retained ON still describes the last command that did.
    EXPECT_EQ(out.retained()["korvan/lab1/device/7/state"], "ON");
    EXPECT_EQ(out.results().back()["outcome"], "failed: the trace cannot be written");
}

TEST_F(StationTest, RejectedMessagesAreAnsweredAndNeverQueued)
{
    Station station = make();
    receive(station, "korvan/lab1/device/7/set", "maybe");
    // The topic is well formed and parses; this one fails because the group directory holds no
    // such group.
    receive(station, "korvan/lab1/group/nosuch/set", "ON");
    station.stop();
    // After stop() and with nothing queued, sendNext() returns false instead of true.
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
    // With room for two, the third command is refused on arrival. Its result is therefore the
    // first one published, ahead of those of devices 1 and 2, which are still waiting.
    EXPECT_NE(out.results().at(0)["outcome"].get<std::string>().find("queue is full"), std::string::npos);
    // 61 seconds against a limit of 60: both waiting commands are now too old. The two calls below
    // report them as expired, in arrival order, and the switcher is never asked.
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
    // A repeated command is still carried out, so all three reach the switcher; the mark appears
    // only in the result.
    while (switcher.asked.size() < 3)
        station.sendNext();
    EXPECT_EQ(switcher.asked[0].device, 3);
    EXPECT_EQ(switcher.asked[1].device, 1);
    EXPECT_EQ(switcher.asked[2].device, 3);
    const auto results = out.results();
    EXPECT_FALSE(results[0].contains("duplicate"));
    // The last command from dash to device 3 was also ON. The OFF in between went to device 1 and
    // does not count.
    EXPECT_EQ(results[2]["duplicate"], true);
}

TEST_F(StationTest, ADuplicateIsTheSameAsThatClientsLastCommandToTheTarget)
{
    Station station = make();
    // The comparison is per client and target. The last row repeats the third: the two rows
    // between them come from another client or go to device 8, so the last command from dash to
    // device 7 is still ON. The third row is no duplicate, because an OFF to that device came
    // before it.
    const struct {
        const char* client;
        const char* topic;
        const char* payload;
        bool duplicate;
    } commands[] = {
        {"dash", "korvan/lab1/device/7/set", "ON", false},
        {"dash", "korvan/lab1/device/7/set", "OFF", false},
        {"dash", "korvan/lab1/device/7/set", "ON", false},  // ON again, but after an OFF
        {"other", "korvan/lab1/device/7/set", "ON", false},
        {"dash", "korvan/lab1/device/8/set", "ON", false},
        {"dash", "korvan/lab1/device/7/set", "ON", true},
    };
    for (const auto& c : commands)
        station.received({c.topic, c.payload, false, c.client});
    // Stopping reports each waiting command in arrival order, which gives one result per row
    // without any sending, so results and rows can be compared by index.
    station.stop();
    const auto results = out.results();
    ASSERT_EQ(results.size(), std::size(commands));
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].contains("duplicate"), commands[i].duplicate) << i;
}

TEST_F(StationTest, TheResultGoesToTheResponseTopicWithTheCorrelationData)
{
    Station station = make();
    Message message{"korvan/lab1/device/7/set", "{\"state\": \"ON\", \"client\": \"flow\"}", false, ""};
    // The length is given because the constructor would otherwise stop at the 0 byte and keep one
    // byte of the four.
    const std::string correlation("\x01\x00id", 4);  // binary, a 0 byte in it
    message.responseTopic = "replies/flow";
    message.correlation = correlation;
    station.received(message);
    message.payload = "toggle";
    station.received(message);
    // The second message was rejected inside received(), before this call sends the first. That is
    // why answers[0] is the rejection and answers[1] the sent command, the reverse of their
    // arrival.
    station.sendNext();
    std::vector<Published> answers;
    for (const Published& m : out.messages)
        if (m.topic == "replies/flow")
            answers.push_back(m);
    ASSERT_EQ(answers.size(), 2u);
    for (const Published& answer : answers) {
        EXPECT_EQ(answer.correlation, correlation);
        EXPECT_FALSE(answer.retain);
    }
    EXPECT_EQ(json::parse(answers[1].payload)["origin"], "mqtt flow");
    EXPECT_TRUE(json::parse(answers[0].payload)["outcome"].get<std::string>().starts_with("rejected: "));
    EXPECT_EQ(json::parse(answers[1].payload)["outcome"], "sent");
    // The response topic comes in addition to the common result topic, which also gets both
    // results.
    EXPECT_EQ(out.results().size(), 2u);
}

TEST_F(StationTest, StoppingReportsWhatStillWaited)
{
    Station station = make();
    receive(station, "korvan/lab1/device/4/set", "ON");
    station.stop();
    // What arrives while the station stops is refused as such, not as a full queue.
    receive(station, "korvan/lab1/device/5/set", "ON");
    // Publishes the retained offline, so that clients which subscribe later also learn that the
    // station has gone.
    station.leave();
    EXPECT_TRUE(switcher.asked.empty());
    EXPECT_TRUE(out.results().at(0)["outcome"].get<std::string>().starts_with("not sent: "));
    EXPECT_EQ(out.results().at(1)["outcome"], "rejected: the station is stopping");
    EXPECT_EQ(out.retained()["korvan/lab1/availability"], "offline");
}

// Time, origin, user and process id are fixed; the tests vary only the device, direction, backend
// and outcome on which the state depends.
AuditRecord record(int device, bool on, const std::string& backend, const std::string& outcome)
{
    return {"2027-01-02T10:00:00.000Z", device, on, "command line", backend, "op", 42, outcome};
}

TEST_F(StationTest, FollowingTheLogEveryCommandOnItsPortSetsTheState)
{
    Station station = make();
    station.followLog("ieee1284:parport0");
    // Seeded before the first connection: published with it.
    station.recorded(record(7, true, "ieee1284:parport0", "sent"));
    // An outcome that begins with "sent" and goes on still counts as sent, as the state of device
    // 8 shows below.
    station.recorded(record(8, true, "ieee1284:parport0", "sent on the second try"));
    EXPECT_TRUE(out.messages.empty());
    station.connected();
    EXPECT_EQ(out.retained()["korvan/lab1/device/7/state"], "ON");
    EXPECT_EQ(out.retained()["korvan/lab1/device/8/state"], "ON");

    // The order of the rows matters. Device 7 starts as ON and each row records an OFF: the first
    // three must leave ON in place, and only the last, on the followed port and sent, changes it.
    const struct {
        const char* name;
        AuditRecord record;
        const char* state7;
    } cases[] = {
        {"another port", record(7, false, "sim", "sent"), "ON"},
        {"failed", record(7, false, "ieee1284:parport0", "failed: the port is gone"), "ON"},
        {"zeroed", record(7, false, "ieee1284:parport0", std::string(kOutcomeZeroedByGuardian)), "ON"},
        {"sent by another sender", record(7, false, "ieee1284:parport0", "sent"), "OFF"},
    };
    for (const auto& c : cases) {
        station.recorded(c.record);
        EXPECT_EQ(out.retained()["korvan/lab1/device/7/state"], c.state7) << c.name;
    }

    // Its own command's state comes from the log too: the report alone publishes none, and a
    // record that changes nothing is not published again.
    receive(station, "korvan/lab1/device/8/set", "OFF");
    // The switcher reports sent, yet the state stays ON until the matching record arrives.
    // Publishing from both sources would announce one change twice.
    station.sendNext();
    EXPECT_EQ(out.retained()["korvan/lab1/device/8/state"], "ON");
    station.recorded(record(8, false, "ieee1284:parport0", "sent"));
    EXPECT_EQ(out.retained()["korvan/lab1/device/8/state"], "OFF");
    const std::size_t count = out.messages.size();
    station.recorded(record(8, false, "ieee1284:parport0", "sent"));
    EXPECT_EQ(out.messages.size(), count);
}

TEST_F(StationTest, DiscoveryAnnouncesNamedDevicesAndGroupsAndClearsRemovedOnes)
{
    // The group takes its name from the file, here pumps. The temporary stream closes at the end
    // of the statement, so the content is on disk before the station reads it.
    std::ofstream(dir / "pumps.data") << " 1 2 -1";
    // An earlier version's topic, without the node id: withdrawn.
    std::ofstream(dir / "announced") << "homeassistant/switch/korvan_lab1_7/config\n";
    Station station = make();
    station.connected();
    auto retained = out.retained();
    EXPECT_EQ(retained.at("homeassistant/switch/korvan_lab1_7/config"), "");
    const json config = json::parse(retained.at("homeassistant/switch/korvan_lab1/7/config"));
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
        if (topic.starts_with("homeassistant/button/korvan_lab1/group_pumps_o")) {
            ++buttons;
            const json button = json::parse(payload);
            EXPECT_EQ(button["command_topic"], "korvan/lab1/group/pumps/set");
        }
    EXPECT_EQ(buttons, 2);

    // Device 7 taken out of the settings: its entity is deleted by an empty retained config.
    settings.devices.clear();
    out.messages.clear();
    // This station never had device 7 in its settings. It knows the topic from the announced file
    // that the first one left, and withdraws it because nothing it announces now uses it.
    Station later = make();
    later.connected();
    retained = out.retained();
    ASSERT_TRUE(retained.contains("homeassistant/switch/korvan_lab1/7/config"));
    EXPECT_EQ(retained["homeassistant/switch/korvan_lab1/7/config"], "");
    // The old topic was withdrawn by the first station and must not be withdrawn a second time.
    EXPECT_FALSE(retained.contains("homeassistant/switch/korvan_lab1_7/config"));
}

TEST_F(StationTest, DiscoveryKeepsUpWithHomeAssistantTheGroupsAndTheBroker)
{
    settings.allowAll = true;
    Station station = make();
    station.connected();
    // Returns the discovery topics published since the last call, in order, and empties the
    // record. Each check below therefore sees only the effect of the step just before it.
    auto topics = [this] {
        std::vector<std::string> list;
        for (const Published& m : out.messages)
            if (m.topic.starts_with("homeassistant/"))
                list.push_back(m.topic + (m.payload.empty() ? " (withdrawn)" : ""));
        out.messages.clear();
        return list;
    };
    using Topics = std::vector<std::string>;
    EXPECT_EQ(topics(), (Topics{"homeassistant/switch/korvan_lab1/7/config", "homeassistant/button/korvan_lab1/all_on/config",
                                "homeassistant/button/korvan_lab1/all_off/config"}));

    // Home Assistant started again: everything once more, with the states.
    station.received({"homeassistant/status", "online", false, ""});
    EXPECT_EQ(topics().size(), 3u);
    station.received({"homeassistant/status", "offline", false, ""});
    EXPECT_TRUE(topics().empty());

    // A group file comes, then goes.
    std::ofstream(dir / "pumps.data") << " 1 2 -1";
    station.groupsChanged();
    EXPECT_EQ(topics(), (Topics{"homeassistant/button/korvan_lab1/group_pumps_on/config",
                                "homeassistant/button/korvan_lab1/group_pumps_off/config"}));
    // Nothing has changed in the directory since the last call, so nothing is published.
    station.groupsChanged();
    EXPECT_TRUE(topics().empty());
    fs::remove(dir / "pumps.data");
    station.groupsChanged();
    EXPECT_EQ(topics(), (Topics{"homeassistant/button/korvan_lab1/group_pumps_off/config (withdrawn)",
                                "homeassistant/button/korvan_lab1/group_pumps_on/config (withdrawn)"}));

    // What the broker keeps of the station's and it no longer announces is withdrawn; the
    // rest, and what is already empty, is left.
    station.received({"homeassistant/switch/korvan_lab1/5/config", "{\"name\": \"old\"}", true, ""});
    // Device 7 is still in the settings, so its retained config stays, while device 5 above is
    // unknown and is withdrawn.
    station.received({"homeassistant/switch/korvan_lab1/7/config", "{\"name\": \"Pump 1\"}", true, ""});
    station.received({"homeassistant/switch/korvan_lab1/6/config", "", true, ""});
    EXPECT_EQ(topics(), (Topics{"homeassistant/switch/korvan_lab1/5/config (withdrawn)"}));
}

TEST(StationDiscovery, TopicsOfTheStationsOwn)
{
    EXPECT_TRUE(isDiscoveryTopic("homeassistant/switch/korvan_lab1/7/config", "lab1"));
    EXPECT_TRUE(isDiscoveryTopic("homeassistant/button/korvan_lab1/all_on/config", "lab1"));
    // The station's name has to match as a whole level: korvan_lab10 begins with korvan_lab1 but
    // belongs to another station. Below, the old form without a node level and a topic with one
    // level too many are refused as well.
    EXPECT_FALSE(isDiscoveryTopic("homeassistant/switch/korvan_lab10/7/config", "lab1"));
    EXPECT_FALSE(isDiscoveryTopic("homeassistant/switch/korvan_lab1_7/config", "lab1"));
    EXPECT_FALSE(isDiscoveryTopic("homeassistant/switch/korvan_lab1/7/x/config", "lab1"));
    EXPECT_FALSE(isDiscoveryTopic("homeassistant/status", "lab1"));
}

}  // namespace
}  // namespace korvan::station
