/*
 * Lays out the text shown for --help. make_help puts the parts in order, and CLI11's inherited
 * code for arguments and option groups calls back into the overrides that write an option's name
 * and value. commandName and make_usage also serve CommandLine::refuse, so a refused line and the
 * help show the same usage.
 */
#include "cli/HelpFormatter.h"

#include <sstream>

namespace korvan::cli {

namespace {

constexpr std::size_t kColumn = 24;

}  // namespace

std::string commandName(const CLI::App& command)
{
    return command.get_parent() ? "korvan " + command.get_name() : "korvan";
}

HelpFormatter::HelpFormatter()
{
    column_width(kColumn);
    label("Positionals", "Arguments");
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const
{
    std::string help = make_usage(app, {}) + "\n" + app->get_description() + "\n";
    help += make_positionals(app);
    help += make_groups(app, mode);
    help += make_subcommands(app, mode);
    if (!app->get_footer().empty())
        help += "\n" + app->get_footer() + "\n";
    return help;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string) const
{
    std::string usage = "Usage: " + commandName(*app);
    for (const CLI::Option* positional : app->get_options([](const CLI::Option* o) { return o->get_positional(); }))
        usage += " " + make_option_usage(positional);
    if (!app->get_options([](const CLI::Option* o) { return o->nonpositional(); }).empty())
        usage += " [OPTIONS]";
    if (!app->get_parent() && !app->get_subcommands({}).empty())
        usage += "\n       korvan COMMAND [ARGUMENTS] [OPTIONS]";
    return usage + "\n";
}

std::string HelpFormatter::make_subcommands(const CLI::App* app, CLI::AppFormatMode) const
{
    // An empty filter lists every registered command; without an argument CLI11 gives those
    // parsed, which is none for korvan --help.
    const auto commands = app->get_subcommands({});
    if (commands.empty())
        return {};
    std::stringstream out;
    out << "\nCommands:\n";
    for (const CLI::App* command : commands)
        CLI::detail::format_help(out, command->get_name(), command->get_description(), get_column_width());
    return out.str();
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool isPositional) const
{
    if (isPositional)
        return option->get_name();
    // CLI11 stores names without dashes: h and help become -h, --help.
    std::string names;
    for (const std::string& name : option->get_snames())
        names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option->get_lnames())
        names += (names.empty() ? "--" : ", --") + name;
    return names;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const
{
    // A flag takes no value, and an argument's name already stands for its value, so neither gets
    // a type name.
    if (option->get_positional() || option->get_expected_max() == 0)
        return {};
    return " " + option->get_type_name();
}

std::string HelpFormatter::make_option_usage(const CLI::Option* option) const
{
    // The option text, when set, replaces the name. An optional FILE shows as [FILE], or [FILE...]
    // if it takes several; a required one shows bare, so dots for it have to be in the text.
    const std::string shown = option->get_option_text().empty() ? option->get_name() : option->get_option_text();
    if (option->get_required())
        return shown;
    return option->get_expected_max() > 1 ? "[" + shown + "...]" : "[" + shown + "]";
}

}  // namespace korvan::cli
