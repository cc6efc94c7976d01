#include <cstdio>

#include "cli/commands.h"

namespace korvan::cli {

void addDecodeCommand(CLI::App& app, Runner& run)
{
    auto* sub = app.add_subcommand("decode", "(not built yet)");
    sub->callback([&run] { run = [] { std::fprintf(stderr, "korvan decode: not built yet\n"); return 2; }; });
}

}  // namespace korvan::cli
