// korvan doctor --port gpio:...: checks, for the user who runs it, what driving three GPIO
// lines needs: the chip's node, access to it, the lines and who holds them, a trial request,
// and real-time scheduling. The fixes are the README's "GPIO lines instead of a parallel
// port", with its commands (tests/cli/doctor_test.cpp holds the two together).
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/doctor_checks.h"
#include "port/GpioChip.h"
#include "port/GpioPort.h"

namespace korvan::cli {

namespace {

// This is the group named where a chip's own group cannot be seen or is root. The udev rule and
// the usermod command in checkAccess() spell the name out themselves, so a change here has to be
// made there too.
constexpr const char* kGpioGroup = "gpio";
constexpr const char* kUdevRule = "/etc/udev/rules.d/60-korvan-gpio.rules";

std::string lineText(const GpioChip::Line& line)
{
    return "line " + std::to_string(line.offset) + (line.name.empty() ? "" : " (" + line.name + ")");
}

// Whoever may use the chip: root's alone on Debian, so a group and a udev rule for it.
bool checkAccess(Report& report, const std::string& path)
{
    struct stat st {};
    // A node that is gone since it was listed counts as out of reach, with no line in the report.
    // The group read here also decides the fix below.
    if (stat(path.c_str(), &st) != 0)
        return false;
    // access() judges by the real user and the groups this process has now, so a group joined
    // after logging in does not count yet. That is why the fixes with usermod end in kLogInAgain.
    if (access(path.c_str(), R_OK | W_OK) == 0) {
        report.ok(path + " can be read and written by " + userName());
        return true;
    }
    const std::string group = groupOf(path, kGpioGroup);
    // The order goes from the whole fix to the smallest. A node of group root needs the group, the
    // rule and the membership; one of group gpio whose user is outside it needs only the
    // membership; one whose user is already in the group lacks only the mode bits.
    if (st.st_gid == 0)
        report.fail(path + " belongs to root alone",
                    "a group for the GPIO chips: `sudo groupadd -f --system " + std::string(kGpioGroup) +
                        "`, a udev rule that gives them to it: `echo 'SUBSYSTEM==\"gpio\", KERNEL==\"gpiochip*\", "
                        "GROUP=\"gpio\", MODE=\"0660\"' | sudo tee " + kUdevRule +
                        "`, applied now: `sudo udevadm control --reload-rules && sudo udevadm trigger "
                        "--subsystem-match=gpio`, and the user in the group: `sudo usermod -aG gpio " + userName() +
                        "`" + kLogInAgain);
    else if (!inGroup(st.st_gid))
        report.fail(path + " belongs to group " + group + ", and " + userName() + " is not in it",
                    "`sudo usermod -aG " + group + " " + userName() + "`" + kLogInAgain);
    else
        report.fail(path + " is not readable and writable by its group " + group,
                    "a udev rule: `echo 'SUBSYSTEM==\"gpio\", KERNEL==\"gpiochip*\", GROUP=\"gpio\", "
                    "MODE=\"0660\"' | sudo tee " + std::string(kUdevRule) + "`");
    return false;
}

// Each line and who holds it now; false when another program holds one.
bool checkLines(Report& report, const GpioSpec& spec, const GpioLines& lines)
{
    auto opened = GpioChip::open(lines.chipPath);
    auto* chip = std::get_if<GpioChip>(&opened);
    // A chip that does not open proves no line held, so the answer is true and tryRequest() goes
    // on to report the error of its own opening.
    if (!chip)
        return true;
    bool free = true;
    // Indexed by the position in lines.offsets, so there must be no more than three offsets.
    const char* role[] = {"D0", "D1", "D2"};
    for (std::size_t i = 0; i < lines.offsets.size(); ++i) {
        const auto line = chip->line(lines.offsets[i]);
        // A line that cannot be looked up is passed over without counting as held; the trial
        // request settles whether it can be had.
        if (!line)
            continue;
        const std::string what = std::string(role[i]) + " is " + lineText(*line) + " of " + lines.chipName;
        // Only the last case clears free. A line held under the spec's own consumer name may be a
        // sequence now being sent, which tryRequest() can tell by the port's lock, so the trial
        // still goes ahead.
        if (!line->used)
            report.ok(what + ", free");
        else if (line->consumer == spec.consumer)
            report.ok(what + ", in use by \"" + line->consumer + "\" (another sender's sequence, or a program "
                      "that calls itself the same: give korvan its own name with :consumer=NAME)");
        else {
            // The loop goes on after a held line, so that one run reports the other lines too.
            free = false;
            report.fail(what + ", held by " + (line->consumer.empty() ? "another program" : "\"" + line->consumer + "\""),
                        "free the line from that program (for a kernel driver such as an LED's, remove its "
                        "device-tree overlay), or wire the receiver to other lines");
        }
    }
    return free;
}

// A trial request of the lines, under the port's lock so that it never disturbs a sequence.
bool tryRequest(Report& report, const GpioSpec& spec)
{
    auto port = GpioPort::open(spec);
    if (auto* error = std::get_if<PortError>(&port)) {
        report.fail("the lines cannot be opened: " + error->message, "fix the failures above");
        return false;
    }
    auto& trial = std::get<GpioPort::Opened>(port);
    // Both times are zero, so the check does not wait for a sender that has the lock.
    const PortLock::Wait noWait{std::chrono::milliseconds(0), std::chrono::milliseconds(0), [](const std::string&) {}, {}};
    // A result that tests true means the lock was not obtained. That passes the check, and the
    // function must return here, since begin() may run only while the lock is held.
    if (trial.lock->acquire(noWait)) {
        report.ok(trial.port->name() + " opened (another sender is using it now, so no request was tried)");
        return true;
    }
    // The outcome is kept while the lines and then the lock are given back, in that order, whether
    // or not begin() was refused. Only then is it reported.
    const auto refused = trial.port->begin();
    trial.port->end();
    trial.lock->release();
    if (refused)
        report.fail("the lines cannot be requested: " + refused->message, "fix the failures above");
    else
        report.ok("the lines of " + trial.port->name() + " were requested and released");
    return !refused;
}

}  // namespace

int gpioDoctor(const std::string& text)
{
    Report report;
    // The caller must have checked the text already: std::get throws std::bad_variant_access when
    // parseGpioSpec() returned an error instead of a spec.
    const GpioSpec spec = std::get<GpioSpec>(parseGpioSpec(text));
    const auto chips = gpioChipPaths();
    // Nothing further can be checked without a chip, and chips.front() below needs at least one.
    if (chips.empty()) {
        report.fail("no /dev/gpiochip* device",
                    "load the driver of the board's or adapter's GPIO controller (on a Raspberry Pi it is built in; a "
                    "USB GPIO adapter needs its kernel module), then look again with `ls /dev/gpiochip*`");
        std::printf("\nthe GPIO lines are not ready\n");
        return 1;
    }
    for (const auto& chip : chips)
        report.ok(chip + " is present");
    bool reachable = true;
    // checkAccess() stands to the left of && so that it runs for each chip; the other way round,
    // the first failure would silence the rest.
    for (const auto& chip : chips)
        reachable = checkAccess(report, chip) && reachable;

    // Becomes true only when the lines are found, none is held by another program and the trial
    // passes. Access to some other chip and the real-time check are reported but do not change the
    // exit status.
    bool ready = false;
    // The first chip's group serves until the lines are found, then that of the chip that has
    // them.
    std::string group = groupOf(chips.front(), kGpioGroup);
    auto found = findGpioLines(spec);
    if (auto* error = std::get_if<PortError>(&found))
        report.fail("the lines of " + text + " cannot be found: " + error->message,
                    reachable ? "see the chips and their lines with `gpioinfo` (Debian's gpiod package)"
                              : "fix the access above first: only chips that can be opened are searched");
    else {
        const GpioLines& lines = std::get<GpioLines>(found);
        group = groupOf(lines.chipPath, kGpioGroup);
        const bool free = checkLines(report, spec, lines);
        report.info(spec.activeLow ? "the lines are active-low: a 1 of the protocol drives the line low"
                                   : "the lines are active-high: a 1 of the protocol drives the line high (add "
                                     ":active-low for opto-couplers that conduct on a low output)");
        // With a line held by another program the trial is skipped, as its failure would only
        // repeat what was just reported.
        ready = free && tryRequest(report, spec);
    }

    // For a chip still in group root the limits.d lines name gpio, the group that checkAccess()
    // tells the user to create.
    checkRealTime(report, group == "root" ? kGpioGroup : group);
    // Both texts must keep exactly one %s, as they share the argument.
    std::printf(ready ? "\nthe GPIO lines are ready: korvan --port %s will use them\n"
                      : "\nthe GPIO lines are not ready: korvan --port %s will fail\n",
                text.c_str());
    return ready ? 0 : 1;
}

}  // namespace korvan::cli
