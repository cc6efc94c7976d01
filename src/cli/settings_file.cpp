#include "cli/settings_file.h"

#include <cstdio>

namespace korvan::cli {

std::filesystem::path settingsPath(const std::string& configOption)
{
    return configOption.empty() ? defaultSettingsPath() : std::filesystem::path(configOption);
}

SettingsResult readSettings(const std::filesystem::path& path, const char* who)
{
    SettingsResult loaded = loadSettings(path);
    for (const std::string& warning : loaded.warnings)
        std::fprintf(stderr, "%s: warning: %s\n", who, warning.c_str());
    return loaded;
}

}  // namespace korvan::cli
