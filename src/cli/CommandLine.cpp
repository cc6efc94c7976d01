/*
 * Puts the user's words into one fixed order and form before CLI11 sees them, then runs what the
 * chosen command left in the runner. run hands the words to arrange, which finds the command's
 * name, moves it to the front and passes the rest to check for refusal or rewriting. A mistake
 * travels back as a value, and refuse prints it on stderr with status 2. Commands must be
 * registered before run, because the lookups of names and options read them from the app.
 */
#include "cli/CommandLine.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <memory>

#include "cli/HelpFormatter.h"
#include "cli/messages.h"

#ifndef KORVAN_VERSION
#define KORVAN_VERSION "0.0.0"
#endif

namespace korvan::cli {

namespace {

constexpr int kUsageStatus = 2;

// "-" alone is a value (standard input or output), "-7" a negative number, "--" the end of
// the options; every other word that starts with "-" is an option.
bool isOptionWord(const std::string& word)
{
    return word.size() >= 2 && word[0] == '-' && word != "--" && !std::isdigit(static_cast<unsigned char>(word[1]));
}

std::string optionName(const std::string& word)
{
    return word.substr(0, word.find('='));
}

bool takesValue(const CLI::Option& option)
{
    return option.get_expected_max() > 0;
}

bool isHelp(const std::string& word)
{
    return word == "-h" || word == "--help";
}

std::string what(const CLI::App& command)
{
    return command.get_parent() ? command.get_name() : "the console";
}

std::vector<std::string> optionNames(const CLI::App& command)
{
    // Positionals have no long name and short names are left out, so a suggestion is a --name.
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    return names;
}

std::string nearest(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::vector<std::string_view> views(candidates.begin(), candidates.end());
    return didYouMean(word, views);
}

const char* kFooter =
    "Examples:\n"
    "  korvan                              the console, in a window\n"
    "  korvan --port sim --scale 2         the console on the receiver model, twice the size\n"
    "  korvan send 7 on --port sim\n"
    "  korvan group pumps add 5 12\n"
    "  korvan decode --stats today.trace\n"
    "  korvan status\n"
    "Options may stand before or after the command. `korvan help COMMAND` shows a command's\n"
    "arguments and options.";

}  // namespace

CommandLine::CommandLine()
    : app_("The operator's console that switches numbered equipment on and off by pulse trains on a\n"
           "parallel port. Without a command it runs the console.",
           "korvan"),
      formatter_(std::make_shared<HelpFormatter>())
{
    // CLI11 copies the formatter and the help flag into a subcommand when it is added, so both are
    // set here, before a command can register. The version flag is not copied.
    app_.formatter(formatter_);
    app_.set_help_flag("-h,--help", "show this help");
    app_.set_version_flag("--version", "korvan " KORVAN_VERSION, "show the version");
    app_.require_subcommand(0, 1);
    app_.footer(kFooter);
}

// Options may stand before the command's name, when their owner is not yet known, so the console
// and every command are searched. The first match decides whether a value follows, so commands
// that share an option name must agree on that.
const CLI::Option* CommandLine::anyOption(const std::string& name) const
{
    if (const CLI::Option* option = app_.get_option_no_throw(name))
        return option;
    for (const CLI::App* command : app_.get_subcommands({}))
        if (const CLI::Option* option = command->get_option_no_throw(name))
            return option;
    return nullptr;
}

std::string CommandLine::notAnOptionOf(const CLI::App& command, const std::string& name) const
{
    std::vector<const CLI::App*> owners;
    if (app_.get_option_no_throw(name))
        owners.push_back(&app_);
    for (const CLI::App* other : app_.get_subcommands({}))
        if (other->get_option_no_throw(name))
            owners.push_back(other);
    if (owners.empty()) {
        // The command's own options are tried first, so a near match there wins over a nearer one
        // of another command.
        std::string suggestion = nearest(name, optionNames(command));
        if (suggestion.empty()) {
            std::vector<std::string> all = optionNames(app_);
            for (const CLI::App* other : app_.get_subcommands({}))
                for (const std::string& option : optionNames(*other))
                    all.push_back(option);
            suggestion = nearest(name, all);
        }
        return "unknown option " + quote(name) + suggestion;
    }

    std::string list;
    for (std::size_t i = 0; i < owners.size(); ++i)
        list += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + what(*owners[i]);
    return name + " means nothing for " + what(command) + " (it is an option of " + list + ")";
}

// For --port none send 1 on, where --port takes a value, the loop steps from --port over none to
// send at index 2. rest becomes --port none 1 on, check makes it --port=none 1 on, and the result
// is send --port=none 1 on.
CommandLine::Arranged CommandLine::arrange(const std::vector<std::string>& args) const
{
    std::vector<std::string> words = args;
    // The command's name is the first word that is neither an option nor an option's value.
    std::size_t at = 0;
    for (; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (word == "--")
            break;
        if (isOptionWord(word)) {
            const CLI::Option* option = anyOption(optionName(word));
            if (option && takesValue(*option) && word.find('=') == std::string::npos)
                ++at;
            continue;
        }
        if (word == "help") {
            // `korvan help [COMMAND]`: the help of korvan or of that command.
            if (at + 2 < words.size())
                return {{}, Mistake{&app_, "help takes one command's name at most (" + quote(words[at + 2]) +
                                               " is one too many): korvan help " + words[at + 1]}};
            // Arranges COMMAND --help, or --help alone, in place of the line; words before help
            // are dropped. Even help help ends, since the second pass leaves just options.
            std::vector<std::string> help;
            if (at + 1 < words.size())
                help.push_back(words[at + 1]);
            help.push_back("--help");
            return arrange(help);
        }
        if (app_.get_subcommands([&word](const CLI::App* c) { return c->get_name() == word; }).empty()) {
            std::vector<std::string> names = {"help"};
            for (const CLI::App* command : app_.get_subcommands({}))
                names.push_back(command->get_name());
            std::string list;
            for (const std::string& name : names)
                list += (list.empty() ? "" : ", ") + name;
            return {{}, Mistake{&app_, "unknown command " + quote(word) + nearest(word, names) + "; the commands are " + list, true}};
        }
        break;
    }

    // at can pass the end by one: a lone --port moves it to 1 for the absent value, and the loop
    // moves it to 2. After a -- met here, even a command's name is an argument of the console.
    if (at >= words.size() || words[at] == "--") {
        std::vector<std::string> console = words;
        if (auto mistake = check(app_, console))
            return {{}, mistake};
        return {console, std::nullopt};
    }

    // Everything before the command's name goes right after it, so it means just what it
    // would mean there.
    std::vector<std::string> arranged = {words[at]};
    std::vector<std::string> rest(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(at));
    rest.insert(rest.end(), words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end());
    // Element 0 exists, since the loop stops on a word here only after finding it among the
    // commands.
    const CLI::App& command = *app_.get_subcommands([&](const CLI::App* c) { return c->get_name() == words[at]; })[0];
    if (auto mistake = check(command, rest))
        return {{}, mistake};
    arranged.insert(arranged.end(), rest.begin(), rest.end());
    return {arranged, std::nullopt};
}

// Checks the options and arguments of one command and puts every option into the form
// --name=value, so that a value that starts with "-" stays a value.
std::optional<CommandLine::Mistake> CommandLine::check(const CLI::App& command, std::vector<std::string>& args) const
{
    // Runs before the other checks, so a bad option beside --help is not refused here and args
    // stays as typed.
    for (const std::string& word : args) {
        if (word == "--")
            break;
        if (isHelp(word))
            return std::nullopt;  // the help, whatever else the line holds
    }

    std::vector<std::string> checked;
    std::vector<std::string> positionals;
    // Keyed by option, not by spelling, so two names of one option count as the same.
    std::map<const CLI::Option*, std::string> values;
    bool onlyArguments = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A -- is passed on to CLI11 but not counted as an argument; after it even --port is one.
        if (onlyArguments || !isOptionWord(word)) {
            onlyArguments = onlyArguments || word == "--";
            if (word != "--")
                positionals.push_back(word);
            checked.push_back(word);
            continue;
        }
        const std::string name = optionName(word);
        const CLI::Option* option = command.get_option_no_throw(name);
        if (name == "--version" && !option)
            return Mistake{&command, "--version stands alone: korvan --version"};
        if (!option || option->get_positional())
            return Mistake{&command, notAnOptionOf(command, name), true};
        const std::size_t equals = word.find('=');
        // Flags are not entered in values, so a repeated one is passed on as often as it was
        // typed.
        if (!takesValue(*option)) {
            if (equals != std::string::npos)
                return Mistake{&command, name + " takes no value (" + quote(word.substr(equals + 1)) + " given)"};
            checked.push_back(word);
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else {
            // The words - and -7 are not option words and pass as values; a value such as -x has
            // to be written --name=-x.
            if (i + 1 >= args.size() || isOptionWord(args[i + 1]) || args[i + 1] == "--")
                return Mistake{&command, name + " needs a value: " + name + " " + option->get_type_name()};
            value = args[++i];
        }
        if (value.empty())
            return Mistake{&command, name + " needs a value, not an empty one: " + name + " " + option->get_type_name()};
        // With --scale 2 --scale=2 one --scale=2 is passed on, since CLI11 by default refuses a
        // single-value option given twice; 2 and then 3 is a mistake.
        if (const auto given = values.find(option); given != values.end()) {
            if (given->second != value)
                return Mistake{&command, name + " is given twice, as " + quote(given->second) + " and as " +
                                             quote(value) + ": give it once"};
            continue;
        }
        values.emplace(option, value);
        checked.push_back(name + "=" + value);
    }

    // needed and room add up the least and the most words the arguments can take. With two
    // required one-word arguments and one word given, the first passes (1 is not below 0 + 1) and
    // the second is missing (1 is below 1 + 1). With three words, room is 2 and positionals[2] is
    // the one too many.
    std::size_t needed = 0;
    std::size_t room = 0;
    for (const CLI::Option* spec : command.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        const auto least = static_cast<std::size_t>(spec->get_required() ? spec->get_items_expected_min() : 0);
        if (positionals.size() < needed + least)
            return Mistake{&command, spec->get_name() + " is missing: " + spec->get_description(), true};
        needed += least;
        room += static_cast<std::size_t>(spec->get_items_expected_max());
    }
    if (positionals.size() > room)
        return Mistake{&command, "unexpected argument " + quote(positionals[room]), true};

    // args is replaced only after every check has passed, so a refused line is left as it was.
    args = std::move(checked);
    return std::nullopt;
}

int CommandLine::refuse(const Mistake& mistake) const
{
    std::fprintf(stderr, "%s: %s\n", commandName(*mistake.command).c_str(), mistake.message.c_str());
    if (mistake.showUsage) {
        const std::string usage = formatter_->make_usage(mistake.command, {});
        std::fprintf(stderr, "%s(%s --help shows the arguments and options)\n", usage.c_str(),
                     commandName(*mistake.command).c_str());
    }
    return kUsageStatus;
}

int CommandLine::run(const std::vector<std::string>& args)
{
    Arranged arranged = arrange(args);
    if (arranged.mistake)
        return refuse(*arranged.mistake);

    // CLI11's vector overload expects the words last first and consumes them from the back.
    std::vector<std::string> reversed(arranged.args.rbegin(), arranged.args.rend());
    try {
        // The help and version exceptions derive from ParseError, so their handlers must come
        // before its own; exit prints the text and gives 0.
        app_.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        return app_.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app_.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app_.exit(e);
    } catch (const CLI::ParseError& e) {
        // Without a filter get_subcommands gives the commands this parse reached, at most one, so
        // the message names that command, or korvan when there was none.
        const CLI::App* command = &app_;
        for (const CLI::App* sub : app_.get_subcommands())
            command = sub;
        return refuse({command, e.what()});
    }
    // Runs outside the try, so an exception from a command is not taken for a parse error.
    return run_ ? run_() : kUsageStatus;
}

}  // namespace korvan::cli
