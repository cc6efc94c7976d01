#include <cstdio>

#include "cli/commands.h"

namespace korvan::cli {

void addSendCommand(CLI::App& app, Runner& run)
{
    auto* sub = app.add_subcommand("send", "(not built yet)");
    sub->callback([&run] { run = [] { std::fprintf(stderr, "korvan send: not built yet\n"); return 2; }; });
}

}  // namespace korvan::cli
