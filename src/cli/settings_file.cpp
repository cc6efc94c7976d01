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

GroupDirectory groupDirectory(const Settings& settings, const std::filesystem::path& settingsFile)
{
    if (!settings.groupDir)
        return {".", std::nullopt};
    std::error_code error;
    if (!std::filesystem::is_directory(*settings.groupDir, error))
        return {{}, settingsFile.string() + ": group_dir: \"" + *settings.groupDir + "\" is not a directory" +
                        (error ? ": " + error.message() : std::string())};
    return {*settings.groupDir, std::nullopt};
}

}  // namespace korvan::cli
