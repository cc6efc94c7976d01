// korvan send DEVICE|all on|off: one device, or devices 0 to 19, without the window. The
// same sequences as the control panel, on the port the options or the settings name.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/messages.h"
#include "cli/port_options.h"
#include "cli/send_report.h"
#include "cli/settings_file.h"
#include "sending/protocol.h"
#include "store/Settings.h"
#include "port/RealTime.h"

namespace korvan::cli {
namespace {

constexpr int kMaxDevice = 32767;
constexpr int kAllLast = 19;  // all: devices 0 to 19

struct SendArguments {
    std::string device;
    std::string command;
    std::string config;
    bool quiet = false;
    PortOptions port;
};

// A whole number 0..32767 written with digits only.
std::optional<int> deviceNumber(const std::string& text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    if (value > kMaxDevice)
        return std::nullopt;
    return value;
}

std::optional<Command> commandWord(const std::string& text)
{
    if (text == "on" || text == "ON")
        return Command::On;
    if (text == "off" || text == "OFF")
        return Command::Off;
    return std::nullopt;
}

int send(const SendArguments& args)
{
    const bool all = args.device == "all";
    const std::optional<int> device = all ? std::optional<int>(0) : deviceNumber(args.device);
    if (!device) {
        std::fprintf(stderr, "korvan send: %s is not a device: give a whole number from 0 to %d, or all\n",
                     quote(args.device).c_str(), kMaxDevice);
        return 2;
    }
    const std::optional<Command> command = commandWord(args.command);
    if (!command) {
        static constexpr std::string_view words[] = {"on", "off"};
        std::fprintf(stderr, "korvan send: %s is not a command%s: give on or off\n", quote(args.command).c_str(),
                     didYouMean(args.command, words).c_str());
        return 2;
    }
    const std::filesystem::path settingsFile = settingsPath(args.config);
    const SettingsResult settings = readSettings(args.config);
    if (!settings) {
        std::fprintf(stderr, "korvan send: %s\n", settings.error.c_str());
        return 2;
    }

    PortOptions port = args.port;
    port.settingsFile = settingsFile;
    if (auto error = portUsageError(port, settings.settings->port)) {
        std::fprintf(stderr, "korvan send: %s\n", error->c_str());
        return 2;
    }
    auto opened = PortSession::open(port, *settings.settings);
    if (auto* error = std::get_if<PortError>(&opened)) {
        std::fprintf(stderr, "korvan send: %s\n", error->message.c_str());
        if (error->unopened) {
            std::vector<int> devices;
            for (int d = all ? 0 : *device; d <= (all ? kAllLast : *device); ++d)
                devices.push_back(d);
            auditUnopened(devices, *command, "command line", port.port.empty() ? settings.settings->port : port.port,
                          *error);
        }
        return 3;
    }
    auto session = std::move(std::get<std::unique_ptr<PortSession>>(opened));
    const std::string what = (all ? std::string("devices 0 to 19") : "device " + std::to_string(*device)) +
                             (*command == Command::On ? " on" : " off");
    const SendResult result = all ? sendAll(*command, "command line") : sendDevice(*device, *command, "command line");
    if (args.port.verbose && !realTimeReport().empty())
        std::fprintf(stderr, "korvan: %s\n", realTimeReport().c_str());
    return reportSend("korvan send", what, *command, result, session->port(), args.quiet);
}

}  // namespace

void addSendCommand(CLI::App& app, Runner& run)
{
    auto args = std::make_shared<SendArguments>();
    auto* sub = app.add_subcommand("send", "switch one device, or devices 0 to 19, on or off");
    sub->add_option("DEVICE", args->device, "a device number from 0 to 32767, or all for devices 0 to 19")
        ->required()
        ->option_text("DEVICE|all");
    sub->add_option("COMMAND", args->command, "on or off")->required()->option_text("on|off");
    addConfigOption(*sub, args->config);
    addPortOptions(*sub, args->port);
    addVirtualClockOption(*sub, args->port);
    addQuietOption(*sub, args->quiet);
    sub->footer("Examples:\n"
                "  korvan send 7 on --port ieee1284:parport0\n"
                "  korvan send all off --port sim --trace off.trace\n"
                "  korvan send 7 on --port none --trace - | korvan decode -");
    args->port.autoFallback = AutoFallback::refuse;
    sub->callback([&run, args] { run = [args] { return send(*args); }; });
}

}  // namespace korvan::cli
