#include <cstdio>

#include "cli/commands.h"

#ifndef KORVAN_VERSION
#define KORVAN_VERSION "0.0.0"
#endif

int main(int argc, char** argv)
{
    using namespace korvan::cli;
    CLI::App app{"korvan: switch numbered equipment on and off by pulse trains on a parallel port"};
    app.set_version_flag("--version", "korvan " KORVAN_VERSION);
    app.require_subcommand(0, 1);

    Runner run;
    addConsoleOptions(app, run);
    addPasswdCommand(app, run);
    addSendCommand(app, run);
    addGroupCommand(app, run);
    addDecodeCommand(app, run);
    addDoctorCommand(app, run);
    addServeCommand(app, run);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return run ? run() : 2;
}
