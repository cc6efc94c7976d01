// korvan passwd: sets the login password. On a terminal the new password is read twice
// without echo; otherwise one line is read from stdin (for scripts). Only the Argon2id hash
// is stored, in the settings file, mode 0600.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <sodium.h>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/messages.h"
#include "cli/settings_file.h"
#include "store/Password.h"
#include "store/Settings.h"

namespace korvan::cli {
namespace {

// Holds one typed line and wipes it when it goes.
struct Secret {
    char text[256] = {};
    std::size_t length = 0;

    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { sodium_memzero(text, sizeof text); }

    std::string_view view() const { return {text, length}; }
};

termios savedTerminal;

void restoreTerminalAndDie(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Reads one line into `secret`; false at end of input or when the line does not fit.
bool readLine(Secret& secret)
{
    if (!std::fgets(secret.text, sizeof secret.text, stdin))
        return false;
    secret.length = std::strlen(secret.text);
    const bool complete = secret.length > 0 && secret.text[secret.length - 1] == '\n';
    if (!complete && !std::feof(stdin)) {
        for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {}
        return false;
    }
    while (secret.length > 0 && (secret.text[secret.length - 1] == '\n' || secret.text[secret.length - 1] == '\r'))
        secret.text[--secret.length] = '\0';
    return true;
}

// Reads one line from the terminal with echo off; the terminal is restored even when the
// operator interrupts.
bool readHidden(const char* prompt, Secret& secret)
{
    ::tcgetattr(STDIN_FILENO, &savedTerminal);
    termios quiet = savedTerminal;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    auto oldInt = std::signal(SIGINT, restoreTerminalAndDie);
    auto oldTerm = std::signal(SIGTERM, restoreTerminalAndDie);
    auto oldHup = std::signal(SIGHUP, restoreTerminalAndDie);
    // Echo goes off (and earlier typeahead is dropped) before the prompt shows, so nothing
    // typed after the prompt is lost or echoed.
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    const bool ok = readLine(secret);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    std::signal(SIGHUP, oldHup);
    return ok;
}

// The login field takes printable characters only, and at most 16 of them.
std::optional<std::string> passwordProblem(std::string_view password)
{
    if (password.empty())
        return "the password is empty";
    if (password.size() > maxPasswordLength)
        return "the password is longer than 16 characters (the login field takes no more)";
    for (unsigned char c : password)
        if (c < 0x20 || c > 0x7e)
            return "the password may hold printable ASCII characters only (the login field cannot take others)";
    return std::nullopt;
}

struct PasswdOptions {
    std::string config;
    bool quiet = false;
    std::string cost = "interactive";
};

int runPasswd(const PasswdOptions& options)
{
    // Unbuffered, so that no stdio buffer keeps a copy of the password; only Secret holds it.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    const std::filesystem::path path = settingsPath(options.config);
    SettingsResult loaded = loadSettings(path);
    reportSettingsWarnings(loaded);
    if (!loaded) {
        std::fprintf(stderr, "korvan passwd: %s\n", loaded.error.c_str());
        return 2;
    }

    Secret first;
    Secret second;
    if (::isatty(STDIN_FILENO)) {
        if (!readHidden("New password: ", first)) {
            std::fprintf(stderr, "korvan passwd: no password read (at most 16 characters)\n");
            return 2;
        }
        // A password the login field cannot take is refused before it is asked again.
        if (const auto problem = passwordProblem(first.view())) {
            std::fprintf(stderr, "korvan passwd: %s; nothing changed\n", problem->c_str());
            return 2;
        }
        if (!readHidden("Repeat the password: ", second)) {
            std::fprintf(stderr, "korvan passwd: no password read (at most 16 characters)\n");
            return 2;
        }
        if (first.view() != second.view()) {
            std::fprintf(stderr, "korvan passwd: the two passwords differ; nothing changed\n");
            return 2;
        }
    } else if (!readLine(first)) {
        std::fprintf(stderr, "korvan passwd: no password read from stdin (at most 16 characters)\n");
        return 2;
    }
    if (const auto problem = passwordProblem(first.view())) {
        std::fprintf(stderr, "korvan passwd: %s; nothing changed\n", problem->c_str());
        return 2;
    }

    const PasswordCost cost = passwordCostNamed(options.cost).value_or(PasswordCost::Interactive);
    if (cost == PasswordCost::Min)
        std::fprintf(stderr, "korvan passwd: warning: a hash of cost min is for test runs only; it does not slow down "
                             "anyone guessing the password from the settings file\n");
    const std::optional<std::string> hash = hashPassword(first.view(), cost);
    if (!hash) {
        std::fprintf(stderr, "korvan passwd: the password could not be hashed (out of memory?)\n");
        return 3;
    }
    loaded.settings->passwordHash = *hash;
    if (const auto error = saveSettings(path, *loaded.settings)) {
        std::fprintf(stderr, "korvan passwd: %s\n", error->c_str());
        return 3;
    }
    confirm(options.quiet, "password set in " + path.string());
    return 0;
}

}  // namespace

void addPasswdCommand(CLI::App& app, Runner& run)
{
    auto* sub = app.add_subcommand("passwd", "set the login password (read twice from the terminal, or one line from stdin)");
    auto options = std::make_shared<PasswdOptions>();
    addConfigOption(*sub, options->config);
    addQuietOption(*sub, options->quiet);
    sub->add_option("--cost", options->cost,
                    "what one check of the hash costs: interactive (the default), moderate, sensitive, or min (test runs only)")
        ->type_name("LEVEL")
        ->check([](const std::string& text) {
            if (passwordCostNamed(text))
                return std::string();
            return quote(text) + " is not a cost: give interactive, moderate, sensitive or min";
        });
    sub->footer("Examples:\n"
                "  korvan passwd\n"
                "  korvan passwd --config /etc/korvan/korvan.toml < password.txt\n"
                "  korvan passwd --cost min --config test/korvan.toml < password.txt");
    sub->callback([&run, options] { run = [options] { return runPasswd(*options); }; });
}

}  // namespace korvan::cli
