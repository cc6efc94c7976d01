// korvan [options]: the console itself. Reads the settings, opens the port with its traces,
// and runs the program on the window host, or on the headless host from a script.
#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/console_title.h"
#include "cli/no_password.h"
#include "cli/port_options.h"
#include "cli/settings_file.h"
#include "host/headless/HeadlessHost.h"
#include "host/sdl/SdlHost.h"
#include "korvan/Password.h"
#include "korvan/Settings.h"
#include "korvan/signals.h"
#include "korvan/startup.h"
#include "port/openPort.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/pointer.h"

namespace korvan::cli {

namespace {

constexpr int kBadUsageStatus = 2;
constexpr int kPortStatus = 3;
constexpr int kMaxScale = 16;
constexpr const char* kSystemFontDir = "/usr/share/hershey-fonts";

struct ConsoleOptions {
    std::string config;
    PortOptions port;
    int scale = 0;
    bool fullscreen = false;
    bool noMouse = false;
    bool headless = false;
    std::string script;
    std::string finalSnap;
};

ProgramConfig programConfig(const Settings& settings, const std::filesystem::path& groupDir)
{
    return {settings.passwordHash.value_or(""), fitText(settings.institution, institutionLength),
            fitText(settings.town, townLength), fitText(settings.contact, contactLength), settings.slogan,
            groupDir};
}

// SIGINT, SIGTERM or SIGHUP outside a port sequence: the program ends at its next input poll,
// so the host writes its pictures and closes its window. (An atomic store: signal-safe.)
void endAtNextPoll(int signo)
{
    requestEnd(128 + signo);
}

int runConsole(const ConsoleOptions& options)
{
    const std::filesystem::path settingsPath = cli::settingsPath(options.config);
    const SettingsResult loaded = readSettings(settingsPath, "korvan");
    if (!loaded) {
        std::fprintf(stderr, "korvan: %s\n", loaded.error.c_str());
        return kBadUsageStatus;
    }
    const Settings& settings = *loaded.settings;
    if (settings.passwordHash && !isPasswordHash(*settings.passwordHash)) {
        std::fprintf(stderr, "korvan: password_hash in %s is not a password hash: set it with korvan passwd\n",
                     settingsPath.c_str());
        return kBadUsageStatus;
    }
    const GroupDirectory groupDir = groupDirectory(settings, settingsPath);
    if (groupDir.error) {
        std::fprintf(stderr, "korvan: %s\n", groupDir.error->c_str());
        return kBadUsageStatus;
    }
    if (options.port.port.empty() && !isPortSpec(settings.port)) {
        std::fprintf(stderr, "korvan: %s: port: unknown port backend \"%s\" (auto, sim, none or ieee1284:NAME)\n",
                     settingsPath.c_str(), settings.port.c_str());
        return kBadUsageStatus;
    }

    LoadedScript script;
    if (options.headless) {
        script = loadScript(options.script);
        if (script.error) {
            std::fprintf(stderr, "korvan: %s\n", script.error->c_str());
            return kBadUsageStatus;
        }
    }

    auto opened = PortSession::open(options.port, settings.port);
    if (auto* error = std::get_if<PortError>(&opened)) {
        std::fprintf(stderr, "korvan: %s\n", error->message.c_str());
        return kPortStatus;
    }
    const std::unique_ptr<PortSession> session = std::move(std::get<std::unique_ptr<PortSession>>(opened));
    if (settings.passwordHash.value_or("").empty())
        return refuseWithoutPassword(options.config, options.headless ? Host::Headless : Host::Window);
    installSignalSafety(&endAtNextPoll);

    if (settings.fontDir)
        setFontSearchPath({".", *settings.fontDir, kSystemFontDir});
    if (options.noMouse)
        pointerSetDriverPresent(false);

    const ProgramConfig config = programConfig(settings, groupDir.path);
    const auto program = [&config] { return runProgram(config); };
    if (options.headless) {
        std::optional<std::filesystem::path> finalSnap;
        if (!options.finalSnap.empty())
            finalSnap = options.finalSnap;
        return runHeadless({std::move(script.steps), finalSnap, options.port.verbose}, program);
    }
    const int scale = options.scale > 0 ? options.scale : settings.scale.value_or(0);
    return runSdl({consoleTitle(session->port()), scale, options.fullscreen}, program);
}

}  // namespace

void addConsoleOptions(CLI::App& app, Runner& run)
{
    static ConsoleOptions options;
    app.add_option("--config", options.config, "the settings file (default $XDG_CONFIG_HOME/korvan/korvan.toml)");
    addPortOptions(app, options.port);
    app.add_option("--scale", options.scale, "window scale, a whole number (default: the largest that fits)")
        ->check(CLI::Range(1, kMaxScale));
    app.add_flag("--fullscreen", options.fullscreen, "fill the screen, the picture's aspect kept");
    app.add_flag("--no-mouse", options.noMouse, "run as if no mouse driver were loaded");
    auto* headless = app.add_flag("--headless", options.headless, "no window: virtual time, input from --script");
    auto* script = app.add_option("--script", options.script, "the headless input script")->needs(headless);
    headless->needs(script);
    app.add_option("--final-snap", options.finalSnap, "headless: a PNG picture of the screen when the program ends")
        ->needs(headless);
    app.callback([&run] {
        if (!run)
            run = [] { return runConsole(options); };
    });
}

}  // namespace korvan::cli
