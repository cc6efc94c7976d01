// What the commands do with the settings beyond reading them: the warnings, and where the
// group files are.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "store/Settings.h"

namespace korvan::cli {

// Each warning of the settings (a key korvan does not know) on stderr.
void reportSettingsWarnings(const SettingsResult& settings);

// Where the group files are: group_dir, else the working directory ("."); or, when group_dir
// names no directory, the message that says so.
struct GroupDirectory {
    std::filesystem::path path;
    std::optional<std::string> error;
};
GroupDirectory groupDirectory(const Settings& settings, const std::filesystem::path& settingsFile);

}  // namespace korvan::cli
