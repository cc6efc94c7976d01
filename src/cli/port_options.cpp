/*
 * Defines the port options on the command line, checks them and turns them into a live port
 * session. Option values land in a PortOptions; portUsageError judges them together with the
 * settings' port, and PortSession::open repeats that check before it opens anything. Opening
 * builds the port in layers, the traces around the backend and the lock around both, then starts
 * the guardian and installs the result in process-wide hooks (clock, sender state, port). The
 * destructor clears those hooks, so the session must outlive all sending done through them.
 */
#include "cli/port_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "cli/trace_outputs.h"
#include "cli/messages.h"
#include "sending/protocol.h"
#include "sending/signals.h"
#include "platform/machine.h"
#include "port/ExclusivePort.h"
#include "port/TextTrace.h"
#include "port/TracedPort.h"
#include "port/VcdTrace.h"
#include "port/GpioSpec.h"
#include "port/openPort.h"

namespace korvan::cli {

// The check on --port runs while the command line is parsed and sees that option's value alone; a
// port from the settings does not pass through it. An empty string from the check means the value
// is accepted, anything else is the error text.
void addPortOptions(CLI::App& app, PortOptions& options)
{
    app.add_option("--port", options.port,
                   "auto, sim, none, ieee1284:NAME or gpio:CHIP:A,B,C (default: the settings' port, else auto)")
        ->type_name("BACKEND")
        ->check([](const std::string& spec) {
            // GPIO specs go first because their parser explains the exact mistake, which is more
            // useful than the general "unknown port backend" message below.
            if (spec.starts_with(kGpioPrefix)) {
                auto parsed = parseGpioSpec(spec);
                auto* mistake = std::get_if<std::string>(&parsed);
                return mistake ? quote(spec) + ": " + *mistake : std::string();
            }
            if (isPortSpec(spec))
                return std::string();
            static constexpr std::string_view backends[] = {"auto", "sim", "none"};
            // A libieee1284 name given bare (parport0, 0x378) is a real port meant.
            const bool bare = (spec.starts_with("parport") || spec.starts_with("0x")) && quote(spec) == '"' + spec + '"';
            // The spec goes into the ieee1284 hint unquoted, so the hint is given only when
            // quote() had nothing to escape. For example, 0x378 gives "did you mean
            // ieee1284:0x378?", while a misspelt sim is left to didYouMean.
            return "unknown port backend " + quote(spec) +
                   (bare ? " (did you mean ieee1284:" + spec + "?)" : didYouMean(spec, backends)) +
                   ": give auto, sim, none, ieee1284:NAME or gpio:CHIP:A,B,C";
        });
    app.add_option("--trace", options.trace, "write every port write to FILE as \"TIME VALUE\" lines")->type_name("FILE");
    app.add_option("--vcd", options.vcd, "write every port write to FILE as a Value Change Dump")->type_name("FILE");
    app.add_flag("--verbose", options.verbose, "say which backend, traces and scheduling are in use");
}

void addVirtualClockOption(CLI::App& app, PortOptions& options)
{
    app.add_flag("--virtual-clock", options.virtualClock,
                 "with --port sim or none: no waiting, traces with nominal timing");
}

// The settings' port counts only when --port was not given, the same choice open makes. The clock
// test compares the word itself: with --virtual-clock and auto the answer is an error, whatever
// auto would have opened.
std::optional<std::string> portUsageError(const PortOptions& options, const std::string& configuredPort)
{
    const std::string& spec = options.port.empty() ? configuredPort : options.port;
    if (options.virtualClock && spec != "sim" && spec != "none")
        return "--virtual-clock only goes with --port sim or --port none, not " + spec;
    return traceOutputsError(options);
}

PortSession::~PortSession()
{
    // Each hook is cleared before the object it points to is destroyed: the sender state lives in
    // the guardian, so it goes first, and the guardian was started on port_, so it ends while the
    // port still exists. This also runs when open gives up after creating the session, with
    // guardian_ still null.
    setSenderState(nullptr);
    guardian_.reset();
    setPort(nullptr);
    if (clock_)
        setClock(nullptr);
}

std::variant<std::unique_ptr<PortSession>, PortError> PortSession::open(const PortOptions& options,
                                                                        const Settings& settings)
{
    // Repeated here so that a caller that did not run the check itself still cannot open a port
    // with contradictory options.
    if (auto error = portUsageError(options, settings.port))
        return PortError{*error};
    const std::string spec = options.port.empty() ? settings.port : options.port;
    auto opened = openPort(spec, options.autoFallback);
    if (auto* error = std::get_if<PortError>(&opened)) {
        // Marks the one failure in this function where the backend itself did not open. Callers
        // use it to decide whether to write audit records; the later errors return without setting
        // it.
        error->unopened = true;
        return *error;
    }
    OpenedPort backend = std::move(std::get<OpenedPort>(opened));
    // The headless host's clock is virtual: on it a pulse takes no wall time at all, which no
    // receiver could count.
    if (options.hostVirtualClock && backend.port->reachesEquipment())
        return PortError{"the headless console runs on a virtual clock, on which the pulses on " +
                         backend.port->name() + " would take no time at all: give --port sim or --port none"};
    if (!backend.warning.empty())
        std::fprintf(stderr, "korvan: %s\n", backend.warning.c_str());
    if (options.verbose && !backend.detail.empty())
        std::fprintf(stderr, "korvan: %s\n", backend.detail.c_str());

    std::vector<std::unique_ptr<TraceSink>> traces;
    // Starts as the files korvan keeps and grows with each trace created, so the VCD trace is
    // checked against the text trace as well.
    std::vector<KeptFile> kept = keptFiles(options);
    // Generic because the two create functions return different variants; in both, alternative 0
    // is the sink. Returns the error, or nothing once the sink is stored.
    auto add = [&traces, &kept](auto created, const std::string& path) -> std::optional<PortError> {
        if (auto* error = std::get_if<PortError>(&created))
            return *error;
        traces.push_back(std::move(std::get<0>(created)));
        if (const auto file = traces.back()->file())
            kept.push_back({*file, "the trace " + traceFileName(path)});
        return std::nullopt;
    };
    if (!options.trace.empty())
        if (auto error = add(TextTrace::create(options.trace, kept,
                                               options.virtualClock || options.hostVirtualClock
                                                   ? std::nullopt
                                                   : std::optional(wallClockAtTimeZeroUs())),
                             options.trace))
            return *error;
    if (!options.vcd.empty())
        if (auto error = add(VcdTrace::create(options.vcd, kept), options.vcd))
            return *error;
    // Standard output is the trace's alone: whatever else would be printed there goes to
    // standard error, so the trace can be piped into korvan decode or a viewer.
    if (options.trace == kStandardOutput || options.vcd == kStandardOutput) {
        // Flushed before the descriptor is redirected, or text already buffered for stdout would
        // come out on stderr.
        std::fflush(stdout);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }

    if (options.verbose) {
        // Has to come before the port is moved out of backend just below; after that backend.port
        // is null.
        std::fprintf(stderr, "korvan: port %s\n", backend.port->name().c_str());
        if (!options.trace.empty())
            std::fprintf(stderr, "korvan: trace %s\n", options.trace.c_str());
        if (!options.vcd.empty())
            std::fprintf(stderr, "korvan: VCD %s\n", options.vcd.c_str());
    }
    std::unique_ptr<ParallelPort> port = std::move(backend.port);
    if (!traces.empty())
        port = std::make_unique<TracedPort>(std::move(port), std::move(traces));
    // The wait for a busy port takes wall time; an end asked for meanwhile (the window
    // closed, SIGTERM in the console) gives it up.
    PortLock::Wait wait{settings.portWait, std::chrono::seconds(1), {}, [] { return endRequested().has_value(); }};
    // The constructor is private, so make_unique cannot reach it. From here on an early return
    // destroys the session, and its destructor undoes whatever was installed.
    std::unique_ptr<PortSession> session(new PortSession);
    session->port_ = std::make_unique<ExclusivePort>(std::move(port), std::move(backend.lock), std::move(wait));
    if (options.virtualClock) {
        // Only --virtual-clock installs a clock here. With hostVirtualClock the host has its own,
        // clock_ stays null and the destructor leaves the host's clock alone.
        session->clock_ = std::make_unique<VirtualClock>();
        setClock(session->clock_.get());
    }
    // Needs port_ in its final place, since the guardian is given the port object itself.
    session->guardian_ = Guardian::start(*session->port_, session->port_->name());
    if (!session->guardian_)
        return PortError{std::string("cannot start the port's guardian process: ") + std::strerror(errno)};
    setSenderState(&session->guardian_->state());
    installSignalSafety();
    // Installed last, so a failed guardian start returns before the protocol has been given a port
    // that nothing guards.
    setPort(session->port_.get());
    return session;
}

}  // namespace korvan::cli
