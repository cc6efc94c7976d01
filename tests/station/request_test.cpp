/*
 * Drives parseRequest() with topic and payload pairs and checks which of three results comes back:
 * a Request to carry out, a Rejection with a reason for the sender, or NotACommand for messages
 * that are none of the station's business. The topic selects the target and the payload the
 * command, while the retained flag and allowAll can turn an otherwise good command down. Most
 * tests are tables run through the parse() helper, which fills in a fixed prefix and client.
 */
#include <gtest/gtest.h>

#include "station/Request.h"

namespace korvan::station {
namespace {

constexpr std::string_view kPrefix = "korvan/lab1/";

// The defaults describe the ordinary case: a live message from client dash with commands to all
// devices switched off. A test names only what it departs from.
Parsed parse(std::string_view topic, std::string_view payload, bool retained = false, bool allowAll = false)
{
    return parseRequest({topic, payload, retained, "dash"}, kPrefix, allowAll);
}

TEST(StationRequest, CommandsOnTheStationsTopics)
{
    // The rows cover both ends of the device range, 0 and 32767, and show that case and
    // surrounding white space in the payload do not matter: " On\n" is On. A group request carries
    // device 0, and a device request an empty group.
    struct Case {
        std::string_view topic, payload;
        Target target;
        int device;
        std::string_view group;
        Command command;
    } cases[] = {
        {"korvan/lab1/device/7/set", "ON", Target::Device, 7, "", Command::On},
        {"korvan/lab1/device/0/set", "off", Target::Device, 0, "", Command::Off},
        {"korvan/lab1/device/32767/set", " On\n", Target::Device, 32767, "", Command::On},
        {"korvan/lab1/group/pumps/set", "OFF", Target::Group, 0, "pumps", Command::Off},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.topic, c.payload);
        const auto* request = std::get_if<Request>(&parsed);
        // ASSERT rather than EXPECT, since the lines below dereference the pointer.
        ASSERT_NE(request, nullptr) << c.topic;
        EXPECT_EQ(request->target, c.target) << c.topic;
        EXPECT_EQ(request->device, c.device) << c.topic;
        EXPECT_EQ(request->group, c.group) << c.topic;
        EXPECT_EQ(request->command, c.command) << c.topic;
        EXPECT_EQ(request->client, "dash");
    }
    const Parsed all = parse("korvan/lab1/all/set", "on", false, true);
    ASSERT_NE(std::get_if<Request>(&all), nullptr);
    EXPECT_EQ(std::get<Request>(all).origin(), "mqtt dash all");
}

TEST(StationRequest, EverythingElseOnSetIsRejectedWithTheReason)
{
    // One byte over what is accepted. It is declared before the table because the row that uses it
    // keeps only a view of it.
    const std::string longPayload(257, 'O');
    struct Case {
        std::string_view topic, payload;
        bool retained;
        std::string_view reason;  // a part of it
    } cases[] = {
        {"korvan/lab1/device/7/set", "toggle", false, "is no command; a command is ON or OFF (any case), true or false"},
        {"korvan/lab1/device/7/set", "", false, "is no command"},
        {"korvan/lab1/device/7/set", "2", false, "is no command"},
        {"korvan/lab1/device/7/set", "{\"state\": \"maybe\"}", false, "{\"state\": \"ON\", \"client\": \"NAME\"}"},
        {"korvan/lab1/device/7/set", "{\"client\": \"x\"}", false, "is no command"},
        {"korvan/lab1/device/7/set", "{\"state\": \"ON\", \"colour\": 3}", false, "is no command"},
        {"korvan/lab1/device/7/set", "{\"state\": \"ON\"", false, "is no command"},
        {"korvan/lab1/device/7/set", "[\"ON\"]", false, "is no command"},
        {"korvan/lab1/device/7/set", longPayload, false, "257 bytes long"},
        {"korvan/lab1/device/32768/set", "ON", false, "not a device number"},
        {"korvan/lab1/device/-1/set", "ON", false, "not a device number"},
        {"korvan/lab1/device/7x/set", "ON", false, "not a device number"},
        {"korvan/lab1/device//set", "ON", false, "not a device number"},
        {"korvan/lab1/group/../set", "ON", false, "not a group name"},
        {"korvan/lab1/group/much_too_long/set", "ON", false, "not a group name"},
        {"korvan/lab1/all/set", "ON", false, "allow_all = false"},
        {"korvan/lab1/lights/set", "ON", false, "no such command"},
        {"korvan/lab1/device/7/set", "ON", true, "retained command"},
    };
    // The rows stand on the edges: 32768 is one past the last device number, -1 one before the
    // first, and a retained ON is refused although the same live message is a command.
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.topic, c.payload, c.retained);
        const auto* rejected = std::get_if<Rejection>(&parsed);
        ASSERT_NE(rejected, nullptr) << c.topic << " " << c.payload;
        EXPECT_TRUE(rejected->reason.starts_with("rejected: ")) << rejected->reason;
        EXPECT_NE(rejected->reason.find(c.reason), std::string::npos) << rejected->reason;
        // Where char is signed, a byte above 0x7f is negative and fails the first comparison, so
        // this admits printable ASCII alone.
        for (const char ch : rejected->reason)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << rejected->reason;
    }
}

TEST(StationRequest, ThePayloadsPeopleSend)
{
    // A client named in the JSON payload replaces the one of the connection; without it dash
    // stays. The key press is accepted beside state and client, whereas colour in the rejection
    // table makes the whole payload no command.
    const struct {
        std::string_view payload;
        Command command;
        std::string_view client;
    } cases[] = {
        {"on", Command::On, "dash"},
        {"Off", Command::Off, "dash"},
        {"true", Command::On, "dash"},
        {"FALSE", Command::Off, "dash"},
        {"1", Command::On, "dash"},
        {" 0\n", Command::Off, "dash"},
        {"{\"state\": \"ON\", \"client\": \"home assistant\"}", Command::On, "home assistant"},
        {"{\"state\": \"off\"}", Command::Off, "dash"},
        {"{\"state\": true, \"client\": \"node-red\"}", Command::On, "node-red"},
        {"{\"state\": \"OFF\", \"press\": true, \"client\": \"home assistant\"}", Command::Off, "home assistant"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse("korvan/lab1/device/7/set", c.payload);
        const auto* request = std::get_if<Request>(&parsed);
        ASSERT_NE(request, nullptr) << c.payload;
        EXPECT_EQ(request->command, c.command) << c.payload;
        EXPECT_EQ(request->client, c.client) << c.payload;
    }
}

TEST(StationRequest, TheClearingOfARetainedCommandIsLeftAlone)
{
    Message cleared{"korvan/lab1/device/7/set", "", true, "dash"};
    EXPECT_TRUE(std::holds_alternative<NotACommand>(parseRequest(cleared, kPrefix, false)));
    // MQTT 3.1.1 does not say whether a live message was retained.
    cleared.retained = false;
    // With the flag not kept, retained = false proves nothing, so an empty payload has to pass as
    // a clearing. With the flag kept, the same live empty message is rejected, as the table above
    // expects.
    cleared.retainFlagKept = false;
    EXPECT_TRUE(std::holds_alternative<NotACommand>(parseRequest(cleared, kPrefix, false)));
}

TEST(StationRequest, WhatIsNoCommandIsLeftAlone)
{
    // The payload is a valid ON throughout, so only the topic can decide: the first three do not
    // end in /set, and the last two lie outside the station's prefix.
    for (std::string_view topic : {"korvan/lab1/device/7/state", "korvan/lab1/availability", "korvan/lab1/result",
                                   "korvan/lab2/device/7/set", "homeassistant/switch/x/set"})
        EXPECT_TRUE(std::holds_alternative<NotACommand>(parse(topic, "ON"))) << topic;
}

TEST(StationRequest, ClientNamesArePrintableAndShort)
{
    EXPECT_EQ(clientName(""), "unknown");
    EXPECT_EQ(clientName("home assistant\n"), "home assistant");
    EXPECT_EQ(clientName("a\tb"), "a?b");
    EXPECT_EQ(clientName(std::string(100, 'a')).size(), 64u);
}

}  // namespace
}  // namespace korvan::station
