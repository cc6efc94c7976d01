#include <cstdio>

#include "cli/commands.h"

namespace korvan::cli {

void addConsoleOptions(CLI::App& app, Runner& run)
{
    app.callback([&run] { if (!run) run = [] { std::fprintf(stderr, "korvan: the console is not built yet\n"); return 2; }; });
}

}  // namespace korvan::cli
