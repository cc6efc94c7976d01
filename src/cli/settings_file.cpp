/*
 * Prints the settings' warnings and settles the group directory, handing a bad one back as a
 * message for the caller to print.
 */
#include "cli/settings_file.h"

#include <cstdio>

namespace korvan::cli {

void reportSettingsWarnings(const SettingsResult& settings)
{
    for (const std::string& warning : settings.warnings)
        std::fprintf(stderr, "korvan: warning: %s\n", warning.c_str());
}

GroupDirectory groupDirectory(const Settings& settings, const std::filesystem::path& settingsFile)
{
    if (!settings.groupDir)
        return {".", std::nullopt};
    // With an error code is_directory does not throw. A plain file sets no error, so its message
    // ends without a reason.
    std::error_code error;
    if (!std::filesystem::is_directory(*settings.groupDir, error))
        return {{}, settingsFile.string() + ": group_dir: \"" + *settings.groupDir + "\" is not a directory" +
                        (error ? ": " + error.message() : std::string())};
    return {*settings.groupDir, std::nullopt};
}

}  // namespace korvan::cli
