#include <cstdio>

#include "cli/commands.h"

namespace korvan::cli {

void addPasswdCommand(CLI::App& app, Runner& run)
{
    auto* sub = app.add_subcommand("passwd", "(not built yet)");
    sub->callback([&run] { run = [] { std::fprintf(stderr, "korvan passwd: not built yet\n"); return 2; }; });
}

}  // namespace korvan::cli
