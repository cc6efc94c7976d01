#include <cstdio>

#include "cli/commands.h"

namespace korvan::cli {

void addGroupCommand(CLI::App& app, Runner& run)
{
    auto* sub = app.add_subcommand("group", "(not built yet)");
    sub->callback([&run] { run = [] { std::fprintf(stderr, "korvan group: not built yet\n"); return 2; }; });
}

}  // namespace korvan::cli
