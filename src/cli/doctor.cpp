#include <cstdio>

#include "cli/commands.h"

namespace korvan::cli {

void addDoctorCommand(CLI::App& app, Runner& run)
{
    auto* sub = app.add_subcommand("doctor", "(not built yet)");
    sub->callback([&run] { run = [] { std::fprintf(stderr, "korvan doctor: not built yet\n"); return 2; }; });
}

}  // namespace korvan::cli
