// korvan's --help: "Usage: korvan send DEVICE|all on|off [OPTIONS]", the description, the
// arguments and options with readable metavariables (FILE, BACKEND, N; never CLI11's TEXT
// or REQUIRED), the commands, and the command's examples (its footer).
#pragma once

#include <CLI/CLI.hpp>

namespace korvan::cli {

class HelpFormatter final : public CLI::Formatter {
public:
    HelpFormatter();

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override;
    std::string make_option_name(const CLI::Option* option, bool isPositional) const override;
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option_usage(const CLI::Option* option) const override;
};

// "korvan" or "korvan send": the command as the user types it.
std::string commandName(const CLI::App& command);

}  // namespace korvan::cli
