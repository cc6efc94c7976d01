// The korvan command line as a whole. Each command registers its arguments and options on
// app() (CLI11) and, when chosen, stores what to run in runner(); run() parses so that
//   - an option means the same before and after the command's name: `korvan --port none
//     send 1 on` is `korvan send 1 on --port none`;
//   - an option the chosen command does not take is refused, naming it and the commands it
//     belongs to, as is an option given twice with different values;
//   - every mistake is said in korvan's words, naming the bad word and the nearest valid one
//     where one is close (exit status 2);
// and --help (also `korvan help [COMMAND]`) shows korvan's help on stdout.
//
// A new command needs nothing here: register it in main.cpp, and give each option a type_name
// (FILE, N, ...), each command a description and an example in its footer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/HelpFormatter.h"
#include "cli/commands.h"

namespace korvan::cli {

class CommandLine {
public:
    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    CLI::App& app() { return app_; }
    Runner& runner() { return run_; }

    // Parses the arguments (argv without the program's name) and runs the chosen command.
    // The exit status: the command's, 0 after --help or --version, 2 for a mistake.
    int run(const std::vector<std::string>& args);

private:
    struct Mistake {
        const CLI::App* command;
        std::string message;
        bool showUsage = false;
    };
    struct Arranged {
        std::vector<std::string> args;  // the command's name first, then all its options and arguments
        std::optional<Mistake> mistake;
    };

    Arranged arrange(const std::vector<std::string>& args) const;
    std::optional<Mistake> check(const CLI::App& command, std::vector<std::string>& args) const;
    std::string notAnOptionOf(const CLI::App& command, const std::string& name) const;
    const CLI::Option* anyOption(const std::string& name) const;
    int refuse(const Mistake& mistake) const;

    CLI::App app_;
    std::shared_ptr<HelpFormatter> formatter_;
    Runner run_;
};

}  // namespace korvan::cli
