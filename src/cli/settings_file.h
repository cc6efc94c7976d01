// The settings file a command uses: --config FILE, else the default one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "korvan/Settings.h"

namespace korvan::cli {

std::filesystem::path settingsPath(const std::string& configOption);

// Loads the settings; each warning (an unknown key) goes to stderr at once, after `who`.
SettingsResult readSettings(const std::filesystem::path& path, const char* who);

// Where the group files are: group_dir, else the working directory ("."); or, when group_dir
// names no directory, the message that says so.
struct GroupDirectory {
    std::filesystem::path path;
    std::optional<std::string> error;
};
GroupDirectory groupDirectory(const Settings& settings, const std::filesystem::path& settingsFile);

}  // namespace korvan::cli
