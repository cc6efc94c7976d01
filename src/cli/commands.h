// The subcommands of the korvan command line. Each add* function registers its options on
// the app; when its (sub)command is the one chosen, its callback stores the code to run.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

namespace korvan::cli {

using Runner = std::function<int()>;

void addConsoleOptions(CLI::App& app, Runner& run);  // korvan [options]: the console itself
void addPasswdCommand(CLI::App& app, Runner& run);   // korvan passwd
void addSendCommand(CLI::App& app, Runner& run);     // korvan send
void addGroupCommand(CLI::App& app, Runner& run);    // korvan group
void addDecodeCommand(CLI::App& app, Runner& run);   // korvan decode
void addStatusCommand(CLI::App& app, Runner& run);   // korvan status
void addLogCommand(CLI::App& app, Runner& run);      // korvan log
void addDoctorCommand(CLI::App& app, Runner& run);   // korvan doctor
void addServeCommand(CLI::App& app, Runner& run);    // korvan serve

}  // namespace korvan::cli
