/*
 * Registers the --config and --quiet options on a command, and turns the --config text, empty when
 * the option was not given, into a path or into loaded settings.
 */
#include "cli/common_options.h"

#include <system_error>

#include "cli/messages.h"
#include "cli/settings_file.h"

namespace korvan::cli {

void addConfigOption(CLI::App& command, std::string& file)
{
    command.add_option("--config", file, "the settings file (default $XDG_CONFIG_HOME/korvan/korvan.toml)")
        ->type_name("FILE");
}

void addQuietOption(CLI::App& command, bool& quiet)
{
    command.add_flag("-q,--quiet", quiet, "no confirmation of what was done (warnings and errors still show)");
}

std::filesystem::path settingsPath(const std::string& file)
{
    return file.empty() ? defaultSettingsPath() : std::filesystem::path(file);
}

SettingsResult readSettings(const std::string& file)
{
    // The error_code overload does not throw. If the check itself fails, error is set and the file
    // goes on to loadSettings instead of being called missing.
    std::error_code error;
    if (!file.empty() && !std::filesystem::exists(file, error) && !error)
        return {std::nullopt, "--config: there is no settings file " + quote(file), {}};
    SettingsResult settings = loadSettings(settingsPath(file));
    reportSettingsWarnings(settings);
    return settings;
}

}  // namespace korvan::cli
