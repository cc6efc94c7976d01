/*
 * Registers the console options and the subcommands on one shared app and runner, then runs the
 * arguments after the program name; the result is the exit status.
 */
#include "cli/CommandLine.h"

int main(int argc, char** argv)
{
    using namespace korvan::cli;
    CommandLine commandLine;
    CLI::App& app = commandLine.app();
    Runner& run = commandLine.runner();
    addConsoleOptions(app, run);
    addPasswdCommand(app, run);
    addSendCommand(app, run);
    addGroupCommand(app, run);
    addDecodeCommand(app, run);
    addStatusCommand(app, run);
    addLogCommand(app, run);
    addDoctorCommand(app, run);
    addServeCommand(app, run);
    return commandLine.run({argv + 1, argv + argc});
}
