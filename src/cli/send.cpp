// korvan send DEVICE… on|off, or all on|off: devices by number or by name, or devices 0 to
// 19, without the window. The same sequences as the control panel, on the port the options
// or the settings name; several devices go in one sequence, in the order given.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/device_names.h"
#include "cli/messages.h"
#include "cli/port_options.h"
#include "cli/send_report.h"
#include "cli/settings_file.h"
#include "sending/protocol.h"
#include "store/Settings.h"
#include "port/RealTime.h"

namespace korvan::cli {
namespace {

constexpr int kAllLast = 19;  // all: devices 0 to 19

struct SendArguments {
    std::vector<std::string> words;  // the devices, then the command
    std::string config;
    bool quiet = false;
    PortOptions port;
};

// Status 2 stands for a mistake in the command line or the settings; a port or a send that fails
// gives 3.
int usage(const std::string& message)
{
    std::fprintf(stderr, "korvan send: %s\n", message.c_str());
    return 2;
}

// "device 7 (Pump 1)", "devices 7, 8 and 12".
std::string devicesText(const std::vector<std::int16_t>& devices, const DeviceNames& names)
{
    // The separator is put before each label except the first, and the last one gets " and ". The
    // list must not be empty; send calls this only when devices were named.
    std::string text = devices.size() == 1 ? "device " : "devices ";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (i > 0)
            text += i + 1 == devices.size() ? " and " : ", ";
        text += deviceLabel(devices[i], names);
    }
    return text;
}

// Just these four spellings count, so "On" is refused as a command. send also uses this to spot a
// command among the devices.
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
    // The option is required, so there is at least one word and front() is valid. "send on" lacks
    // a device, "send 7" lacks a command.
    if (args.words.size() < 2)
        return usage(commandWord(args.words.front()) ? "DEVICE is missing: give the devices before on or off"
                                                      : "COMMAND is missing: on or off, after the devices");
    const std::string& commandText = args.words.back();
    const std::optional<Command> command = commandWord(commandText);
    if (!command) {
        static constexpr std::string_view words[] = {"on", "off"};
        return usage(quote(commandText) + " is not a command" + didYouMean(commandText, words) + ": give on or off");
    }
    // Everything before the last word is a device, and at least one remains because of the size
    // check above.
    const std::vector<std::string> deviceWords(args.words.begin(), args.words.end() - 1);
    const bool all = deviceWords.front() == "all";
    // Refuses "all 7 on" as well as "7 all on". Past this check, a true `all` means it was the
    // sole device word.
    if (std::find(deviceWords.begin(), deviceWords.end(), "all") != deviceWords.end() && deviceWords.size() > 1)
        return usage("all (devices 0 to 19) stands alone: korvan send all " + commandText);

    const std::filesystem::path settingsFile = settingsPath(args.config);
    const SettingsResult settings = readSettings(args.config);
    if (!settings) {
        std::fprintf(stderr, "korvan send: %s\n", settings.error.c_str());
        return 2;
    }

    // A reference into settings, which therefore has to stay alive as long as names is used.
    const DeviceNames& names = settings.settings->devices;
    std::vector<std::int16_t> devices;
    // With all, the loop runs over an empty list and devices stays empty. Order and repeats are
    // kept: "7 7 on" puts 7 in twice. The command test comes before the name lookup, so "7 on 8
    // off" is reported as a misplaced command, and a device named "on" cannot be chosen by that
    // name.
    for (const std::string& word : all ? std::vector<std::string>{} : deviceWords) {
        if (commandWord(word))
            return usage(quote(word) + " is a command, not a device: give the devices, then one on or off");
        const NamedDevice named = namedDevice(word, names);
        if (!named.device)
            return usage(named.error);
        devices.push_back(static_cast<std::int16_t>(*named.device));
    }

    // A copy, because args is const and the settings path is known only now; with it the traces
    // can be kept off the settings file.
    PortOptions port = args.port;
    port.settingsFile = settingsFile;
    // open makes the same check, but its errors end in status 3; checking first gives a usage
    // mistake status 2.
    if (auto error = portUsageError(port, settings.settings->port)) {
        std::fprintf(stderr, "korvan send: %s\n", error->c_str());
        return 2;
    }
    auto opened = PortSession::open(port, *settings.settings);
    if (auto* error = std::get_if<PortError>(&opened)) {
        std::fprintf(stderr, "korvan send: %s\n", error->message.c_str());
        if (error->unopened) {
            // The audit takes ints, so the 16-bit numbers are copied over. For all, devices is
            // empty and the loop fills in 0 to 19, giving 20 records.
            std::vector<int> asked(devices.begin(), devices.end());
            for (int d = 0; all && d <= kAllLast; ++d)
                asked.push_back(d);
            auditUnopened(asked, *command, "command line", port.port.empty() ? settings.settings->port : port.port,
                          *error);
        }
        return 3;
    }
    // Held until the function returns, since both the sending and the report below need the
    // installed port.
    auto session = std::move(std::get<std::unique_ptr<PortSession>>(opened));
    const std::string what = (all ? std::string("devices 0 to 19") : devicesText(devices, names)) +
                             (*command == Command::On ? " on" : " off");
    const SendResult result = all ? sendAll(*command, "command line") : sendDevices(devices, *command, "command line");
    if (args.port.verbose && !realTimeReport().empty())
        std::fprintf(stderr, "korvan: %s\n", realTimeReport().c_str());
    return reportSend("korvan send", what, *command, result, session->port(), args.quiet);
}

}  // namespace

void addSendCommand(CLI::App& app, Runner& run)
{
    // Shared because parsing fills it now and the command reads it later, after this function has
    // returned. The options keep references into it, and the callback's copy keeps it alive.
    auto args = std::make_shared<SendArguments>();
    auto* sub = app.add_subcommand("send", "switch devices, or devices 0 to 19, on or off");
    sub->add_option("DEVICE", args->words,
                    "devices (numbers from 0 to 32767, or names of [devices]) in the order to send, or all for "
                    "devices 0 to 19; then on or off")
        ->required()
        ->option_text("DEVICE...|all on|off");
    addConfigOption(*sub, args->config);
    addPortOptions(*sub, args->port);
    addVirtualClockOption(*sub, args->port);
    addQuietOption(*sub, args->quiet);
    sub->footer("Examples:\n"
                "  korvan send 7 on --port ieee1284:parport0\n"
                "  korvan send 7 8 12 off\n"
                "  korvan send \"Pump 1\" on                 a device [devices] names\n"
                "  korvan send all off --port sim --trace off.trace\n"
                "  korvan send 7 on --port none --trace - | korvan decode -");
    // Set by the command and not by an option; the default, receiverModel, would apply otherwise.
    args->port.autoFallback = AutoFallback::refuse;
    // Parsing only stores the work in run; nothing is sent until the caller invokes it. run is
    // captured by reference and must still exist when the callback fires.
    sub->callback([&run, args] { run = [args] { return send(*args); }; });
}

}  // namespace korvan::cli
