// The settings file a command uses: --config FILE, else the default one.
#pragma once

#include <filesystem>
#include <string>

#include "korvan/Settings.h"

namespace korvan::cli {

std::filesystem::path settingsPath(const std::string& configOption);

// Loads the settings; each warning (an unknown key) goes to stderr at once, after `who`.
SettingsResult readSettings(const std::filesystem::path& path, const char* who);

}  // namespace korvan::cli
