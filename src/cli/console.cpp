// korvan [options]: the console itself. Reads the settings, opens the port with its traces,
// and runs the program on the window host, or on the headless host from a script.
#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/messages.h"
#include "cli/console_title.h"
#include "cli/no_password.h"
#include "cli/port_options.h"
#include "cli/send_report.h"
#include "cli/settings_file.h"
#include "host/headless/HeadlessHost.h"
#include "host/sdl/SdlHost.h"
#include "store/Password.h"
#include "store/Settings.h"
#include "sending/signals.h"
#include "console/startup.h"
#include "port/GpioSpec.h"
#include "port/openPort.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/pointer.h"

namespace korvan::cli {

namespace {

// Bad options, settings, group directory or script end with 2 and a port that does not open ends
// with 3, so a calling script can tell them apart.
constexpr int kBadUsageStatus = 2;
constexpr int kPortStatus = 3;
constexpr int kMaxScale = 16;
constexpr const char* kSystemFontDir = "/usr/share/hershey-fonts";

// Filled by the parser before runConsole() reads it; scale 0 and an empty script or finalSnap mean
// that the option was not given.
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

// A missing password hash becomes an empty one here, but runConsole() has refused to start before
// that can happen.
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
    // By the shell's convention for a process ended by a signal, SIGINT (2) gives 130 and SIGTERM
    // (15) gives 143.
    requestEnd(128 + signo);
}

// What is wrong with the headless options together, if anything.
std::optional<std::string> headlessUsageError(const ConsoleOptions& options)
{
    if (options.headless && options.script.empty())
        return "--headless needs --script FILE, the input script";
    if (!options.headless && !options.script.empty())
        return "--script goes only with --headless (a window takes its input from the operator)";
    if (!options.headless && !options.finalSnap.empty())
        return "--final-snap goes only with --headless";
    // The option accepts 1 to 16 only, so a value above 0 means that --scale was given.
    if (options.headless && options.scale > 0)
        return "--scale goes only with a window, not with --headless (its pictures are 640 x 480)";
    if (options.headless && options.fullscreen)
        return "--fullscreen goes only with a window, not with --headless";
    return std::nullopt;
}

// What can be judged from the options, the settings and the script is checked before the port is
// opened, so those mistakes end the run without opening it. Then the chosen host runs the program,
// and its result goes through reportTraces().
int runConsole(const ConsoleOptions& options)
{
    if (const auto error = headlessUsageError(options)) {
        std::fprintf(stderr, "korvan: %s\n", error->c_str());
        return kBadUsageStatus;
    }
    const std::filesystem::path settingsFile = settingsPath(options.config);
    const SettingsResult loaded = loadSettings(settingsFile);
    reportSettingsWarnings(loaded);
    if (!loaded) {
        std::fprintf(stderr, "korvan: %s\n", loaded.error.c_str());
        return kBadUsageStatus;
    }
    const Settings& settings = *loaded.settings;
    if (settings.passwordHash && !isPasswordHash(*settings.passwordHash)) {
        std::fprintf(stderr, "korvan: password_hash in %s is not a password hash: set it with korvan passwd\n",
                     settingsFile.c_str());
        return kBadUsageStatus;
    }
    const GroupDirectory groupDir = groupDirectory(settings, settingsFile);
    if (groupDir.error) {
        std::fprintf(stderr, "korvan: %s\n", groupDir.error->c_str());
        return kBadUsageStatus;
    }
    // The port in the settings matters only when the command line names none. A gpio spec is
    // parsed first for its precise mistake; the check after it catches backends that are unknown
    // altogether.
    if (options.port.port.empty() && settings.port.starts_with(kGpioPrefix))
        if (const auto parsed = parseGpioSpec(settings.port); std::holds_alternative<std::string>(parsed)) {
            std::fprintf(stderr, "korvan: %s: port: \"%s\": %s\n", settingsFile.c_str(), settings.port.c_str(),
                         std::get<std::string>(parsed).c_str());
            return kBadUsageStatus;
        }
    if (options.port.port.empty() && !isPortSpec(settings.port)) {
        std::fprintf(stderr, "korvan: %s: port: unknown port backend \"%s\" (auto, sim, none, ieee1284:NAME or gpio:CHIP:A,B,C)\n",
                     settingsFile.c_str(), settings.port.c_str());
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

    PortOptions port = options.port;
    port.settingsFile = settingsFile;
    port.hostVirtualClock = options.headless;
    if (auto error = portUsageError(port, settings.port)) {
        std::fprintf(stderr, "korvan: %s\n", error->c_str());
        return kBadUsageStatus;
    }
    auto opened = PortSession::open(port, settings);
    if (auto* error = std::get_if<PortError>(&opened)) {
        std::fprintf(stderr, "korvan: %s\n", error->message.c_str());
        return kPortStatus;
    }
    // The session is owned here to the end of the function, so the port stays open while the
    // program runs and while reportTraces() looks at it.
    const std::unique_ptr<PortSession> session = std::move(std::get<std::unique_ptr<PortSession>>(opened));
    // An absent hash and an empty one are treated alike. Returning here also destroys the session,
    // which was opened just before.
    if (settings.passwordHash.value_or("").empty())
        return refuseWithoutPassword(options.config, options.headless ? Host::Headless : Host::Window);
    installSignalSafety(&endAtNextPoll);

    // The working directory is listed first and the system's fonts last; without a font directory
    // in the settings the search path is left as it is.
    if (settings.fontDir)
        setFontSearchPath({".", *settings.fontDir, kSystemFontDir});
    if (options.noMouse)
        pointerSetDriverPresent(false);

    const ProgramConfig config = programConfig(settings, groupDir.path);
    // The lambda holds config by reference, so it must not outlive this function; both hosts are
    // called and return within it.
    const auto program = [&config] { return runProgram(config); };
    if (options.headless) {
        std::optional<std::filesystem::path> finalSnap;
        if (!options.finalSnap.empty())
            finalSnap = options.finalSnap;
        // The host's run is an argument of reportTraces(), so the whole program has ended before
        // that function is entered.
        return reportTraces("korvan", session->port(),
                            runHeadless({std::move(script.steps), finalSnap, options.port.verbose}, program));
    }
    // The command line wins over the settings: --scale 2 with a scale of 3 in the settings gives
    // 2, and 0 remains when neither names one.
    const int scale = options.scale > 0 ? options.scale : settings.scale.value_or(0);
    return reportTraces("korvan", session->port(),
                        runSdl({consoleTitle(session->port()), scale, options.fullscreen}, program));
}

}  // namespace

void addConsoleOptions(CLI::App& app, Runner& run)
{
    // Static because the parser keeps references to these fields and the runner reads them after
    // this function has returned.
    static ConsoleOptions options;
    addConfigOption(app, options.config);
    addPortOptions(app, options.port);
    app.add_option("--scale", options.scale, "window scale, a whole number from 1 to 16 (default: the largest that fits)")
        ->type_name("N")
        ->check([](const std::string& text) {
            // Two digits at most keep std::stoi from overflowing: 16 passes, 0 and 17 fail the
            // range, and 100, +4 or an empty text never reach it.
            const bool digits = !text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
            if (digits && std::stoi(text) >= 1 && std::stoi(text) <= kMaxScale)
                return std::string();
            return quote(text) + " is not a window scale: give a whole number from 1 to " + std::to_string(kMaxScale);
        });
    app.add_flag("--fullscreen", options.fullscreen, "fill the screen, the picture's aspect kept");
    app.add_flag("--no-mouse", options.noMouse, "run as if no mouse driver were loaded");
    app.add_flag("--headless", options.headless, "no window: virtual time, input from the --script FILE");
    app.add_option("--script", options.script, "with --headless: the input script")->type_name("FILE");
    app.add_option("--final-snap", options.finalSnap, "with --headless: a PNG picture of the screen when the program ends")
        ->type_name("FILE.png");
    app.callback([&run] {
        // A chosen subcommand has stored its runner by now, since CLI11 calls its callback before
        // the parent's, and the console must not replace it.
        if (!run)
            run = [] { return runConsole(options); };
    });
}

}  // namespace korvan::cli
