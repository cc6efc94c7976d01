/*
 * Checks how the station's settings are loaded from a TOML file: who may write the file, and which
 * values of max_packet_size and protocol are taken. Each case writes a whole file, loads it and
 * looks at which alternative of the returned variant is held, the settings or an error whose
 * message tells the user what to change.
 */
#include "station/StationSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "store/tempdir_fixture.h"

namespace korvan::station {
namespace {

using StationSettingsTest = testing::TempDirTest;

TEST_F(StationSettingsTest, TheSettingsFileIsGuardedAsForTheConsole)
{
    const auto path = dir / "korvan.toml";
    writeSettings(path, "group_dir = '" + dir.string() + "'\n[mqtt]\nstation = 'lab1'\n");
    const auto loaded = loadStationSettings(path, "host");
    // The message after << is evaluated only when the assertion fails; on success that std::get
    // would throw, since no error is held.
    ASSERT_TRUE(std::holds_alternative<StationSettings>(loaded)) << std::get<SettingsError>(loaded).message;
    EXPECT_EQ(std::get<StationSettings>(loaded).station, "lab1");

    ::chmod(path.c_str(), 0666);
    // Mode 0666 lets everyone write the file, so the same content that was just accepted is now
    // refused, and the message names the command that cures it.
    const auto refused = loadStationSettings(path, "host");
    ASSERT_TRUE(std::holds_alternative<SettingsError>(refused));
    EXPECT_NE(std::get<SettingsError>(refused).message.find("fix it with: chmod 600 " + path.string()),
              std::string::npos)
        << std::get<SettingsError>(refused).message;
}

TEST_F(StationSettingsTest, MaxPacketSizeHasADefaultAndBounds)
{
    const auto path = dir / "korvan.toml";
    // 0 can stand for a refusal because it lies below the smallest size accepted.
    struct Case {
        const char* line;
        std::size_t size;  // 0: refused
    };
    // Both bounds are tried from each side: 1024 and 268435455 are accepted, 1023 and 268435456
    // refused. A string is refused with the same message, and no line at all gives 65536.
    for (const Case& c : {Case{"", 65536}, Case{"max_packet_size = 1024", 1024},
                          Case{"max_packet_size = 268435455", 268435455}, Case{"max_packet_size = 1023", 0},
                          Case{"max_packet_size = 268435456", 0}, Case{"max_packet_size = '64k'", 0}}) {
        writeSettings(path, "[mqtt]\nstation = 'lab1'\n" + std::string(c.line) + "\n");
        const auto loaded = loadStationSettings(path, "host");
        if (c.size == 0) {
            ASSERT_TRUE(std::holds_alternative<SettingsError>(loaded)) << c.line;
            EXPECT_NE(std::get<SettingsError>(loaded).message.find("max_packet_size must be"), std::string::npos);
        } else {
            ASSERT_TRUE(std::holds_alternative<StationSettings>(loaded)) << std::get<SettingsError>(loaded).message;
            EXPECT_EQ(std::get<StationSettings>(loaded).maxPacketSize, c.size) << c.line;
        }
    }
}

TEST_F(StationSettingsTest, TheMqttVersion)
{
    // Version 5 may be written as a string or as a number, but 3.1.1 only as a string, since TOML
    // has no such number. Neither '3' nor 4, the protocol level that MQTT 3.1.1 sends on the wire,
    // is accepted in its place.
    const struct {
        const char* line;
        std::optional<MqttProtocol> protocol;  // none: refused
    } cases[] = {
        {"", MqttProtocol::Auto},           {"protocol = 'auto'", MqttProtocol::Auto},
        {"protocol = '5'", MqttProtocol::V5}, {"protocol = 5", MqttProtocol::V5},
        {"protocol = '3.1.1'", MqttProtocol::V311}, {"protocol = '3'", std::nullopt},
        {"protocol = 4", std::nullopt},
    };
    const auto path = dir / "korvan.toml";
    for (const auto& c : cases) {
        writeSettings(path, std::string("[mqtt]\nstation = 'lab1'\n") + c.line + "\n");
        const auto loaded = loadStationSettings(path, "host");
        // An accepted value is compared exactly; a refused one must bring the message that lists
        // the three spellings.
        if (c.protocol) {
            ASSERT_TRUE(std::holds_alternative<StationSettings>(loaded)) << c.line;
            EXPECT_EQ(std::get<StationSettings>(loaded).protocol, *c.protocol) << c.line;
        } else {
            ASSERT_TRUE(std::holds_alternative<SettingsError>(loaded)) << c.line;
            EXPECT_NE(std::get<SettingsError>(loaded).message.find("protocol must be \"auto\", \"5\" or \"3.1.1\""),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace korvan::station
