// Options that several commands share, registered the same way everywhere.
#pragma once

#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "store/Settings.h"

namespace korvan::cli {

// --config FILE: the settings file.
void addConfigOption(CLI::App& command, std::string& file);
// --quiet: no confirmations; warnings and errors still go to stderr.
void addQuietOption(CLI::App& command, bool& quiet);

// The settings file --config names, else the default one.
std::filesystem::path settingsPath(const std::string& file);

// The settings a command that only reads them uses: a missing default file gives the
// defaults, but a file named by --config must exist (a mistyped name is not silently
// replaced by the defaults).
SettingsResult readSettings(const std::string& file);

}  // namespace korvan::cli
