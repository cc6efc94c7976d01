// korvan doctor: checks, for the user who runs it, what driving a real parallel port needs,
// and prints the fix for each check that fails. Exit 0 when a real port opens and claims
// and no check failed, 1 otherwise. The real-time checks only advise: without them the pulses are wider under load.
// The checks and their fixes are the steps of the README's "A real parallel port", in its
// order and with its commands (tests/cli/doctor_test.cpp holds the two together).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <glob.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/commands.h"
#include "cli/doctor_checks.h"
#include "port/GpioSpec.h"
#include "port/openPort.h"
#include "port/RealTime.h"

namespace korvan::cli {

constexpr const char* kModulesFile = "/etc/modules-load.d/korvan.conf";
constexpr const char* kLimitsFile = "/etc/security/limits.d/korvan.conf";
constexpr const char* kPortGroup = "lp";  // the group of /dev/parport* on Debian, when there is none to ask

void Report::ok(const std::string& what) { std::printf("ok    %s\n", what.c_str()); }

void Report::fail(const std::string& what, const std::string& fix)
{
    std::printf("FAIL  %s\n      fix: %s\n", what.c_str(), fix.c_str());
}

void Report::advise(const std::string& what, const std::string& fix)
{
    std::printf("warn  %s\n      fix: %s\n", what.c_str(), fix.c_str());
}

void Report::info(const std::string& what) { std::printf("info  %s\n", what.c_str()); }

std::string userName()
{
    if (const passwd* pw = getpwuid(getuid()))
        return pw->pw_name;
    return std::to_string(getuid());
}

// The pattern wants a digit after parport, and glob() sorts by name, so parport10 comes before
// parport2. No match leaves the vector empty. The structure starts zeroed, so globfree() can
// follow a failed glob() too.
std::vector<std::string> parportDevices()
{
    std::vector<std::string> devices;
    glob_t found{};
    if (glob("/dev/parport[0-9]*", 0, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc; ++i)
            devices.push_back(found.gl_pathv[i]);
    globfree(&found);
    return devices;
}

std::string groupOf(const std::string& device, const std::string& otherwise)
{
    struct stat st {};
    if (stat(device.c_str(), &st) != 0)
        return otherwise;
    const group* gr = getgrgid(st.st_gid);
    return gr ? gr->gr_name : std::to_string(st.st_gid);
}

namespace {

// A limits.d line for the port's group, as a command that appends it.
std::string addLimit(const std::string& portGroup, const std::string& limit)
{
    // For group lp and "memlock unlimited" the line is "@lp - memlock unlimited": @ marks a group,
    // and - sets the soft and the hard limit together. tee runs under sudo because a shell
    // redirection would open the file as the plain user, and -a keeps a limit that was added
    // earlier.
    return "`echo '@" + portGroup + " - " + limit + "' | sudo tee -a " + kLimitsFile + "`" + kLogInAgain;
}

bool ppdevLoaded()
{
    struct stat st {};
    // The directory is there for a loaded module. /proc/modules is the second source, where the
    // trailing blank in the search keeps a longer name that merely begins with ppdev from
    // matching.
    if (stat("/sys/module/ppdev", &st) == 0)
        return true;
    std::ifstream modules("/proc/modules");
    for (std::string line; std::getline(modules, line);)
        if (line.rfind("ppdev ", 0) == 0)
            return true;
    return false;
}

}  // namespace

// Asks about this process, not the group database, so a user just added with usermod is still
// outside until a new login.
bool inGroup(gid_t gid)
{
    // POSIX leaves it open whether getgroups() includes the effective group, so that one is
    // compared by itself.
    if (getegid() == gid)
        return true;
    const int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0 && getgroups(n, groups.data()) == n)
        for (gid_t g : groups)
            if (g == gid)
                return true;
    return false;
}

namespace {

// access() is asked first because it takes in whatever grants entry, root's rights and ACLs
// included. Only after a refusal does the group matter: a user outside it is told to join, while
// one inside it, as with mode 0600 on root:lp, is told to open the device to the group. A device
// that can no longer be examined is passed over without a line.
void checkDevice(Report& report, const std::string& device)
{
    struct stat st {};
    if (stat(device.c_str(), &st) != 0)
        return;
    const std::string groupName = groupOf(device, kPortGroup);
    if (access(device.c_str(), R_OK | W_OK) == 0) {
        report.ok(device + " can be read and written by " + userName());
        return;
    }
    if (!inGroup(st.st_gid))
        report.fail(device + " belongs to group " + groupName + ", and " + userName() + " is not in it",
                    "`sudo usermod -aG " + groupName + " " + userName() + "`" + kLogInAgain);
    else
        report.fail(device + " is not readable and writable by its group " + groupName,
                    "`sudo chmod g+rw " + device + "` (for good: a udev rule `KERNEL==\"parport*\", GROUP=\"" +
                        groupName + "\", MODE=\"0660\"`)");
}

// The printer driver lp, bound to a port, writes whatever is printed on the data lines, and
// holds the port while it prints.
bool printerDriverBound(Report& report, const std::string& device)
{
    // /dev/parport0 gives parport0, hence /proc/sys/dev/parport/parport0/devices/lp, an entry the
    // kernel keeps while lp is registered on that port.
    const std::string name = device.substr(device.rfind('/') + 1);
    struct stat st {};
    if (stat(("/proc/sys/dev/parport/" + name + "/devices/lp").c_str(), &st) != 0)
        return false;
    report.fail("the printer driver lp is bound to " + name + ": whatever is printed goes out on the equipment's lines",
                "`sudo rmmod lp`");
    return true;
}

}  // namespace

void checkRealTime(Report& report, const std::string& portGroup)
{
    rlimit rtprio{};
    getrlimit(RLIMIT_RTPRIO, &rtprio);
    int policy = 0;
    sched_param old{};
    // The thread's present policy is read before the attempt, so that it can be put back after a
    // success; otherwise the remaining checks would run under SCHED_FIFO.
    pthread_getschedparam(pthread_self(), &policy, &old);
    sched_param fifo{};
    fifo.sched_priority = kRealTimePriority;
    const std::string priority = std::to_string(kRealTimePriority);
    // Trying it is the test, because a privileged process succeeds even where RLIMIT_RTPRIO is 0.
    // The pthread calls return the error number instead of setting errno.
    const int error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo);
    if (error == 0) {
        pthread_setschedparam(pthread_self(), policy, &old);
        report.ok("real-time scheduling (SCHED_FIFO " + priority + ") is allowed");
    } else {
        const std::string limit = rtprio.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(rtprio.rlim_cur);
        report.advise("real-time scheduling (SCHED_FIFO " + priority + ") is refused: " +
                          std::string(std::strerror(error)) + " (RLIMIT_RTPRIO is " + limit + ", korvan asks for " +
                          priority + ")",
                      addLimit(portGroup, "rtprio " + priority));
    }

    std::ifstream runtime("/proc/sys/kernel/sched_rt_runtime_us");
    long long runtimeUs = 0;
    // A value of -1 means that the kernel sets no such limit, so nothing is printed then, nor when
    // the file cannot be read.
    if (runtime >> runtimeUs && runtimeUs >= 0)
        report.info("the kernel lets a real-time thread run " + std::to_string(runtimeUs) +
                    " us of every second (sched_rt_runtime_us)");

    // Only the limit is checked: locking for real would fault in all of the process.
    rlimit memlock{};
    getrlimit(RLIMIT_MEMLOCK, &memlock);
    // Root normally passes the limit by through CAP_IPC_LOCK. For others the limit is in bytes:
    // 8388608 is shown as 8192 KiB.
    if (geteuid() == 0 || memlock.rlim_cur == RLIM_INFINITY)
        report.ok("memory can be locked (RLIMIT_MEMLOCK unlimited)");
    else
        report.advise("only " + std::to_string(memlock.rlim_cur / 1024) +
                          " KiB of memory can be locked (RLIMIT_MEMLOCK): the sender's memory stays unlocked",
                      addLimit(portGroup, "memlock unlimited"));
}

namespace {

// The checks go from the module to the devices, their permissions, the printer driver and the
// opening itself. A failure does not stop the later ones, so a single run shows what each of them
// found.
int doctor()
{
    Report report;
    if (ppdevLoaded())
        report.ok("the ppdev module is loaded");
    else
        report.fail("the ppdev module is not loaded",
                    "`sudo modprobe ppdev`; to load it at every boot: `echo ppdev | sudo tee " + std::string(kModulesFile) +
                        "`");

    const auto devices = parportDevices();
    if (devices.empty())
        report.fail("no /dev/parport* device",
                    "with ppdev loaded, load the port driver: `sudo modprobe parport_pc`; if there is still none, this "
                    "machine has no parallel port: fit a PCI or PCIe parallel port card (USB printer adaptors cannot "
                    "drive the data lines)");
    else
        for (const auto& device : devices)
            report.ok(device + " is present");

    for (const auto& device : devices)
        checkDevice(report, device);

    bool printerDriver = false;
    // The call stands left of || so that it runs for each device; the other way round, the first
    // lp found would silence the rest.
    for (const auto& device : devices)
        printerDriver = printerDriverBound(report, device) || printerDriver;

    // The claim is taken under the port's lock, so it never disturbs a sequence, and leaves
    // the lines at 0.
    const std::string via = devices.empty() ? "libieee1284" : "ppdev";
    auto port = openFirstRealPort();
    const bool ready = std::holds_alternative<OpenedRealPort>(port);
    if (ready && std::get<OpenedRealPort>(port).inUse)
        report.ok(via + " opened " + std::get<OpenedRealPort>(port).port->name() +
                  " (another sender is using it now, so its claim was not tried)");
    else if (ready)
        report.ok(via + " opened and claimed " + std::get<OpenedRealPort>(port).port->name());
    if (ready)
        std::printf("info  %s\n", std::get<OpenedRealPort>(port).zeroed.c_str());
    else {
        const PortError& error = std::get<PortError>(port);
        report.fail(via + " cannot open and claim a port: " + error.message +
                        (error.detail.empty() ? "" : "; " + error.detail),
                    "fix the failures above; another program (a printer spooler, lp) may hold the port: `sudo "
                    "rmmod lp`");
    }
    // ready is a plain bool taken earlier, so it still holds after this assignment destroys the
    // opened port; nothing may use that port from here on.
    port = PortError{};  // closes the port before the real-time checks

    checkRealTime(report, devices.empty() ? kPortGroup : groupOf(devices.front(), kPortGroup));
    if (ready && printerDriver)
        std::printf("\nthe port opens, but the printer driver lp shares it: remove lp first\n");
    else
        std::printf(ready ? "\na real port is ready: korvan --port auto will use it\n"
                          : "\nno real port is ready: korvan --port auto will fall back to the receiver model (sim)\n");
    return ready && !printerDriver ? 0 : 1;
}

}  // namespace

void addDoctorCommand(CLI::App& app, Runner& run)
{
    auto* sub = app.add_subcommand("doctor", "check what a real parallel port needs, and say how to fix what is missing");
    // Shared, because the parser writes into it and the runner reads it after this function has
    // returned.
    auto port = std::make_shared<std::string>();
    sub->add_option("--port", *port, "check three GPIO lines instead of a parallel port")
        ->type_name("gpio:CHIP:A,B,C")
        ->check([](const std::string& spec) {
            auto parsed = parseGpioSpec(spec);
            auto* mistake = std::get_if<std::string>(&parsed);
            // The prefix is tested before the mistake is used, so a spec such as ieee1284:NAME
            // gets the general hint rather than a complaint about GPIO syntax. An empty string
            // tells CLI11 that the value is accepted.
            if (!spec.starts_with(kGpioPrefix))
                return std::string("doctor checks GPIO lines given as gpio:CHIP:A,B,C; without --port, the parallel port");
            return mistake ? "\"" + spec + "\": " + *mistake : std::string();
        });
    sub->footer("Examples:\n  korvan doctor\n  korvan doctor --port gpio:gpiochip0:17,27,22");
    // Without --port the string stays empty, which selects the parallel port checks.
    sub->callback([&run, port] { run = [port] { return port->empty() ? doctor() : gpioDoctor(*port); }; });
}

}  // namespace korvan::cli
