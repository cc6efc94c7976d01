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
    ASSERT_TRUE(std::holds_alternative<StationSettings>(loaded)) << std::get<SettingsError>(loaded).message;
    EXPECT_EQ(std::get<StationSettings>(loaded).station, "lab1");

    ::chmod(path.c_str(), 0666);
    const auto refused = loadStationSettings(path, "host");
    ASSERT_TRUE(std::holds_alternative<SettingsError>(refused));
    EXPECT_NE(std::get<SettingsError>(refused).message.find("fix it with: chmod 600 " + path.string()),
              std::string::npos)
        << std::get<SettingsError>(refused).message;
}

}  // namespace
}  // namespace korvan::station
