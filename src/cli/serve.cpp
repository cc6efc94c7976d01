// korvan serve: a station. No window: commands come from the MQTT broker of the settings'
// [mqtt] table and go out on the port like the console's, one sequence at a time, until
// SIGTERM, SIGINT or SIGHUP. Then the command in hand is finished (its sequence runs to its
// end, with the lines at 0 after it), every command still waiting is answered as not sent,
// the station says offline, and the status is 0. A second such signal while the command in
// hand runs ends it at once by the port's safety rules. Under systemd (Type=notify) it
// reports ready once the port is open and the broker is being dialled, and the state of its
// connection as the unit's status.
//
// With a broker password, the process cannot be dumped or traced by its user
// (PR_SET_DUMPABLE 0): libmosquitto keeps a copy of the password for every reconnection,
// out of reach of anything that could wipe it or keep it from a core dump.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/port_options.h"
#include "cli/send_report.h"
#include "cli/systemd_notify.h"
#include "store/AuditLog.h"
#include "store/Settings.h"
#include "sending/protocol.h"
#include "sending/signals.h"
#include "station/AuditFollower.h"
#include "station/DirectoryWatch.h"
#include "station/Discovery.h"
#include "station/MqttClient.h"
#include "station/ProtocolSwitcher.h"
#include "station/Station.h"
#include "station/StationSettings.h"

namespace korvan::cli {
namespace {

constexpr int kBadUsageStatus = 2;
constexpr int kPortStatus = 3;

struct ServeOptions {
    std::string config;
    PortOptions port;
};

void say(const std::string& line) { std::fprintf(stderr, "korvan serve: %s\n", line.c_str()); }

std::atomic<int> stopStatus{0};

// The station cannot go on (the broker refuses it its commands, another station of its name
// took over): it stops, as at a signal, with status 3.
void stopFor(const std::string& why)
{
    say(why);
    if (stopStatus.exchange(kPortStatus) == 0)
        ::kill(::getpid(), SIGTERM);
}

// SIGINT, SIGTERM and SIGHUP are held back from every thread, so none cuts a sequence
// short; the main thread takes the first of them as the request to stop.
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signo);
    return set;
}

int waitForStop(const sigset_t& signals)
{
    for (;;) {
        const int signo = ::sigwaitinfo(&signals, nullptr);
        if (signo > 0)
            return signo;
    }
}

void keepPasswordOutOfCoreDumps()
{
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        say(std::string("cannot keep the broker password out of core dumps: ") + std::strerror(errno));
}

int serve(const ServeOptions& options)
{
    const std::filesystem::path path = settingsPath(options.config);
    const SettingsResult settings = readSettings(options.config);
    if (!settings) {
        say(settings.error);
        return kBadUsageStatus;
    }
    auto loaded = station::loadStationSettings(path, station::hostStationName());
    if (auto* error = std::get_if<station::SettingsError>(&loaded)) {
        say(error->message);
        return kBadUsageStatus;
    }
    station::StationSettings stationSettings = std::move(std::get<station::StationSettings>(loaded));
    if (!stationSettings.password.empty())
        keepPasswordOutOfCoreDumps();
    PortOptions port = options.port;
    port.settingsFile = path;
    port.groupDir = stationSettings.groupDir;
    if (auto error = portUsageError(port, settings.settings->port)) {
        say(*error);
        return kBadUsageStatus;
    }

    // Without a port, auto does not fall back to the receiver model: a station that switches
    // nothing would answer every command as done. One message says what is missing.
    port.autoFallback = AutoFallback::refuse;
    auto opened = PortSession::open(port, *settings.settings);
    if (auto* error = std::get_if<PortError>(&opened)) {
        say(error->message);
        return kPortStatus;
    }
    const auto session = std::move(std::get<std::unique_ptr<PortSession>>(opened));
    if (auto failure = resetPort()) {
        say("cannot set the data lines to 0: " + failure->message);
        return kPortStatus;
    }

    const sigset_t signals = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    installSignalSafety();

    station::Station* station = nullptr;
    station::MqttClient::Handlers handlers{
        [&station] { station->connected(); },
        [&station](const station::Message& message) { station->received(message); },
        say,
        [](const std::string& status) { notifySystemd("STATUS=" + status, say); },
        stopFor,
    };
    const std::string prefix = "korvan/" + stationSettings.station + "/";
    auto created = station::MqttClient::create(stationSettings, prefix + "availability",
                                               {{prefix + "+/set", true},
                                                {prefix + "+/+/set", true},
                                                {std::string(station::kBirthTopic), false},
                                                {station::discoveryWildcard(stationSettings.station), false}},
                                               std::move(handlers));
    if (auto* error = std::get_if<std::string>(&created)) {
        say(*error);
        return kBadUsageStatus;
    }
    const auto client = std::move(std::get<std::unique_ptr<station::MqttClient>>(created));
    station::ProtocolSwitcher switcher(stationSettings.groupDir);
    const std::filesystem::path announced = std::filesystem::path(AuditLog::defaultPath()).parent_path() /
                                            ("station-" + stationSettings.station + ".discovery");
    station::Station running(stationSettings, *client, switcher, announced, say);
    station = &running;

    // The states of every sender on this port, from the audit log: all of it now, then what
    // is appended while the station runs.
    station::AuditFollower follower(AuditLog::defaultPath());
    running.followLog(session->port().name());
    const auto readLog = [&follower, &running] {
        if (auto problem = follower.read([&running](const AuditRecord& record) { running.recorded(record); }))
            say(*problem + "; the states of other senders' commands may lag");
    };
    readLog();
    std::atomic<bool> following{true};
    std::thread logReader([&] {
        while (following) {
            follower.wait(std::chrono::seconds(1));
            readLog();
        }
    });
    // Group files made or removed while the station runs are announced or withdrawn.
    station::DirectoryWatch groupWatch(stationSettings.groupDir);
    std::thread groupFollower([&] {
        while (following) {
            groupWatch.wait(std::chrono::seconds(groupWatch.watching() ? 60 : 5));
            if (following)
                running.groupsChanged();
        }
    });

    say("station " + stationSettings.station + " on " + session->port().name() + ", broker " +
        stationSettings.host + ":" + std::to_string(stationSettings.port));
    std::thread sender([&running] { running.runSender(); });
    std::thread network([&client] { client->run(); });
    notifySystemd("READY=1", say);

    const int signo = waitForStop(signals);
    notifySystemd("STOPPING=1", say);
    if (stopStatus == 0)
        say(std::string("stopping (SIG") + sigabbrev_np(signo) +
            "): the command in hand is finished first; a second signal ends it at once, with the lines at 0");
    else
        say("stopping: the command in hand is finished first");
    running.stop();
    // Now a second signal takes the port's own way: the lines to 0 at once, then the end.
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    sender.join();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    following = false;
    follower.wake();
    logReader.join();
    groupWatch.wake();
    groupFollower.join();
    running.leave();
    client->finish();
    network.join();
    return reportTraces("korvan serve", session->port(), stopStatus);
}

}  // namespace

void addServeCommand(CLI::App& app, Runner& run)
{
    auto options = std::make_shared<ServeOptions>();
    auto* sub = app.add_subcommand("serve", "a station: take commands over MQTT (the settings' [mqtt] table), "
                                            "publish states and results");
    addConfigOption(*sub, options->config);
    addPortOptions(*sub, options->port);
    sub->footer("Examples:\n"
                "  korvan serve --port ieee1284:parport0\n"
                "  korvan serve --port sim --config station.toml");
    sub->callback([&run, options] { run = [options] { return serve(*options); }; });
}

}  // namespace korvan::cli
