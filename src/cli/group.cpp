// korvan group NAME list|on|off|add N…|remove N…|repair: the group manager's work from the
// command line, on the same group files (in the settings' group_dir, by default the working
// directory) and under the same lock, and the repair of a damaged group file. Devices are
// given by number or by their [devices] names.
#include <algorithm>
#include <variant>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/device_names.h"
#include "cli/messages.h"
#include "cli/port_options.h"
#include "cli/send_report.h"
#include "cli/settings_file.h"
#include "store/GroupFile.h"
#include "store/Settings.h"
#include "store/printableText.h"
#include "sending/protocol.h"

namespace korvan::cli {
namespace {

// What the command line gave, as text. CLI11 fills it while parsing, and runGroup() reads it once
// parsing is over.
struct GroupOptions {
    std::string name;
    std::string action;
    // Kept as typed, since a device may be given by name and the names are known only after the
    // settings are read.
    std::vector<std::string> numbers;
    std::string config;
    bool quiet = false;
    PortOptions port;
};

// runGroup() accepts exactly these words. An action added here needs its own branch there:
// whatever no branch takes ends in switchGroup(), which sends off for any word but "on".
constexpr std::string_view kActions[] = {"list", "on", "off", "add", "remove", "repair"};

// Hands the status back so that a caller can report and return in one statement. Status 2 is for
// wrong arguments, unusable settings and groups that cannot be opened; 3 is for a port that does
// not open, or a group file that cannot be created, edited or repaired.
int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "korvan group: %s\n", message.c_str());
    return status;
}

// nextDevice() moves through the file and gives -1 at its end. Only the bare numbers go to
// standard output, one on each line, so that another program can read them; messages go to
// standard error.
int listGroup(GroupFile& group)
{
    for (int n = group.nextDevice(); n != -1; n = group.nextDevice())
        std::printf("%d\n", n);
    group.close();
    return 0;
}

// Sends the group's numbers in file order, each with the command, as the group manager does.
int switchGroup(GroupFile& group, const GroupOptions& options, const Settings& settings)
{
    // The numbers are copied and the group closed before the port is opened, so the group file is
    // not kept open for as long as the sending takes.
    std::vector<std::int16_t> devices;
    for (int n = group.nextDevice(); n != -1; n = group.nextDevice())
        devices.push_back(static_cast<std::int16_t>(n));
    group.close();

    // A copy, because the options are const and the port options need the path of the settings
    // file as well.
    PortOptions port = options.port;
    port.settingsFile = settingsPath(options.config);
    if (auto error = portUsageError(port, settings.port))
        return fail(2, *error);
    auto opened = PortSession::open(port, settings);
    const Command command = options.action == "on" ? Command::On : Command::Off;
    if (auto* error = std::get_if<PortError>(&opened)) {
        // Only an error marked unopened is put in the audit log here, for the whole list of
        // devices and with the port that was meant: the one from the command line, or else the one
        // from the settings.
        if (error->unopened)
            auditUnopened(std::vector<int>(devices.begin(), devices.end()), command, "group " + options.name,
                          port.port.empty() ? settings.port : port.port, *error);
        return fail(3, error->message);
    }
    // The session is moved out of the result and must live until reportSend() returns, which is
    // given its port.
    const auto session = std::move(std::get<std::unique_ptr<PortSession>>(opened));

    // For three devices this reads "group pumps (3 devices) on".
    const std::string what = "group " + options.name + " (" + std::to_string(devices.size()) + " devices) " +
                             options.action;
    // sendDevices() is an argument, so the sending is over before reportSend() starts. What
    // reportSend() returns becomes the exit status.
    return reportSend("korvan group", what, command, sendDevices(devices, command, "group " + options.name),
                      session->port(), options.quiet);
}

// "12", "12 and 40", "5, 7 (Pump 1) and 40".
std::string numberList(const std::vector<std::int16_t>& numbers, const DeviceNames& names)
{
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // The last number gets " and ", the ones between get a comma. With 5, 7 and 40, i = 1
        // gives ", " as 2 is not 3, and i = 2 gives " and " as 3 is the size. A single number gets
        // neither, and an empty list gives an empty text.
        if (i > 0)
            text += i + 1 == numbers.size() ? " and " : ", ";
        text += deviceLabel(numbers[i], names);
    }
    return text;
}

// What an edit did, one line for each kind of change ("added 12 and 40 to pumps", "40 was
// already in pumps"); a number the edit could not change is no error.
void reportChange(bool quiet, bool add, const std::string& name, const std::vector<std::int16_t>& changed,
                  const std::vector<std::int16_t>& unchanged, const DeviceNames& names)
{
    // A list that is empty gets no line, so an edit that failed on its first number says nothing
    // here.
    if (!changed.empty())
        confirm(quiet, (add ? "added " : "removed ") + numberList(changed, names) + (add ? " to " : " from ") + name);
    if (!unchanged.empty()) {
        const bool one = unchanged.size() == 1;
        confirm(quiet, numberList(unchanged, names) + (add ? (one ? " was already in " : " were already in ")
                                                    : (one ? " is not in " : " are not in ")) + name);
    }
}

// Adds or removes each number in turn, as the prompts do; stops at the first failed write,
// after saying what was changed before it.
int changeGroup(GroupFile& group, bool add, const std::vector<std::int16_t>& devices, const GroupOptions& options,
                const DeviceNames& names)
{
    std::vector<std::int16_t> changed;
    std::vector<std::int16_t> unchanged;
    // Each number is looked up just before its own edit and not all of them beforehand, so the
    // lookup comes after the edits made for the numbers in front of it.
    for (const std::int16_t n : devices) {
        const bool present = group.findDevice(n);
        // One test serves both edits: there is nothing to do when adding a number that is present
        // (true == true) or removing one that is absent (false == false).
        if (present == add) {
            unchanged.push_back(n);
            continue;
        }
        // An edit returns its error, or nothing when it worked. Numbers changed earlier in the
        // loop stay changed, so they are reported before the failure.
        if (const std::optional<std::string> error = add ? group.appendDevice(n) : group.removeDevice(n)) {
            reportChange(options.quiet, add, options.name, changed, unchanged, names);
            // The number is put after the error: "(40 not added)" for add, "(not removing 40)" for
            // remove.
            return fail(3, *error + (add ? " (" : " (not removing ") + std::to_string(n) +
                               (add ? " not added)" : ")"));
        }
        changed.push_back(n);
    }
    group.close();
    reportChange(options.quiet, add, options.name, changed, unchanged, names);
    return 0;
}

// A damaged file keeps its bytes as NAME.data.damaged and is rewritten with what could be read.
int repairGroup(GroupFile& group, bool quiet)
{
    // There are three outcomes: an error, a file that needed no repair, which is a success too,
    // and a repaired file.
    const GroupFile::Repair repair = group.repair();
    if (repair.error)
        return fail(3, *repair.error);
    if (!repair.repaired) {
        confirm(quiet, group.filename().string() + " is not damaged; nothing changed");
        return 0;
    }
    int devices = 0;
    // The count comes from reading the group after the repair, so it tells what the file now
    // holds.
    for (int n = group.nextDevice(); n != -1; n = group.nextDevice())
        ++devices;
    confirm(quiet, group.filename().string() + " repaired: it holds the " + std::to_string(devices) + " device number" +
                       (devices == 1 ? "" : "s") + " read before the damage; its old bytes are in " + repair.kept.string());
    return 0;
}

// The first option given that only switching uses.
const char* portOptionGiven(const GroupOptions& options)
{
    // The order of the rows decides which option is named when several are given. The names are
    // string literals, so the pointer returned stays valid after the array is gone.
    const std::pair<bool, const char*> given[] = {
        {!options.port.port.empty(), "--port"},
        {!options.port.trace.empty(), "--trace"},   {!options.port.vcd.empty(), "--vcd"},
        {options.port.verbose, "--verbose"},        {options.port.virtualClock, "--virtual-clock"}};
    for (const auto& [isGiven, name] : given)
        if (isGiven)
            return name;
    return nullptr;
}

// Checks go from the cheapest to the one with effects: first the arguments alone, then the
// settings, then the device names that need them, and the group file last. A mistake in the
// arguments thus leaves the files untouched.
int runGroup(const GroupOptions& options)
{
    if (std::find(std::begin(kActions), std::end(kActions), options.action) == std::end(kActions))
        return fail(2, quote(options.action) + " is not an action" + didYouMean(options.action, kActions) +
                           ": give list, on, off, add, remove or repair");
    // This has to come before the name is used to open NAME.data. The name is printed through
    // printableText() because it may hold characters that should not reach a terminal as they are.
    if (const std::optional<std::string> problem = groupNameProblem(options.name))
        return fail(2, "\"" + printableText(options.name) + "\" is not a group name: " + *problem);
    // The two edits need numbers and the other actions refuse them, so "group pumps on 5" is an
    // error and does not switch the whole group.
    const bool change = options.action == "add" || options.action == "remove";
    if (change && options.numbers.empty())
        return fail(2, options.action + " needs one or more device numbers");
    if (!change && !options.numbers.empty())
        return fail(2, options.action + " takes no device numbers");

    if (options.action != "on" && options.action != "off")
        if (const char* option = portOptionGiven(options))
            return fail(2, std::string(option) + " goes only with on and off (" + options.action + " sends nothing)");

    // The settings say where the group files are, as they do for the console, and name devices.
    const std::filesystem::path configFile = settingsPath(options.config);
    const SettingsResult settings = readSettings(options.config);
    if (!settings)
        return fail(2, settings.error);

    // The whole list is resolved before the group is opened, so one bad number among several
    // changes nothing and creates no group.
    std::vector<std::int16_t> devices;
    for (const std::string& text : options.numbers) {
        // Negative numbers are no devices, but one already in a group file can be removed.
        const NamedDevice named = namedDevice(text, settings.settings->devices, options.action == "add" ? 0 : INT16_MIN);
        if (!named.device)
            return fail(2, named.error);
        devices.push_back(static_cast<std::int16_t>(*named.device));
    }

    const GroupDirectory dir = groupDirectory(*settings.settings, configFile);
    if (dir.error)
        return fail(2, *dir.error);

    GroupResult opened = GroupFile::openGroup(options.name, dir.path);
    // Only add may create a group, and only when the file is missing; any other error goes on to
    // the message below and leaves what is there alone.
    if (!opened.group && opened.missing && options.action == "add") {
        opened = GroupFile::createGroup(options.name, dir.path);
        if (!opened.group)
            return fail(3, opened.error);
        confirm(options.quiet, "created group " + options.name);
    }
    if (!opened.group && opened.missing)
        return fail(2, "no group \"" + options.name + "\" (no file " + options.name + ".data " +
                           (settings.settings->groupDir ? "in " + dir.path.string() : std::string("here")) + ")");
    if (!opened.group)
        return fail(2, opened.error);
    std::optional<GroupFile>& group = opened.group;

    // Repair has to come before the damage test, which would print the warning meant for list, on
    // and off.
    if (options.action == "repair")
        return repairGroup(*group, options.quiet);
    // An edit of a damaged group is refused with status 3. The other actions go on with the
    // numbers before the damage, and the warning goes to standard error so that the output of list
    // stays plain numbers.
    if (group->damage()) {
        if (change)
            return fail(3, *group->damage());
        std::fprintf(stderr, "korvan group: only the numbers before the damage are used: %s\n", group->damage()->c_str());
    }
    if (options.action == "list")
        return listGroup(*group);
    if (change)
        return changeGroup(*group, options.action == "add", devices, options, settings.settings->devices);
    return switchGroup(*group, options, *settings.settings);
}

}  // namespace

void addGroupCommand(CLI::App& app, Runner& run)
{
    auto* sub = app.add_subcommand("group", "list, switch or edit a group of devices (the file NAME.data in group_dir, "
                                            "by default here)");
    // Shared with the callback below, because CLI11 writes into these fields after this function
    // has returned.
    auto options = std::make_shared<GroupOptions>();
    sub->add_option("NAME", options->name, "the group's name: 1 to 9 characters")->required();
    sub->add_option("ACTION", options->action, "list, on, off, add, remove or repair")
        ->required()
        ->option_text("list|on|off|add|remove|repair");
    sub->add_option("N", options->numbers, "devices (numbers, or names of [devices]), for add and remove");
    addConfigOption(*sub, options->config);
    addPortOptions(*sub, options->port);
    addVirtualClockOption(*sub, options->port);
    addQuietOption(*sub, options->quiet);
    sub->footer("Examples:\n"
                "  korvan group pumps add 5 12 \"Pump 1\"\n"
                "  korvan group pumps list\n"
                "  korvan group pumps on --port ieee1284:parport0\n"
                "  korvan group pumps repair            keep a damaged pumps.data as pumps.data.damaged, rewrite it");
    options->port.autoFallback = AutoFallback::refuse;
    // Parsing only stores the job in run; the caller starts it later. The callback holds a
    // reference to run, which must therefore outlive the parsing, while the job holds its own
    // share of the options.
    sub->callback([&run, options] { run = [options] { return runGroup(*options); }; });
}

}  // namespace korvan::cli
