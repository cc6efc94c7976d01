#include "cli/port_options.h"

#include <cstdio>
#include <vector>

#include "korvan/protocol.h"
#include "korvan/signals.h"
#include "port/TextTrace.h"
#include "port/TracedPort.h"
#include "port/VcdTrace.h"
#include "port/openPort.h"

namespace korvan::cli {

void addPortOptions(CLI::App& app, PortOptions& options)
{
    app.add_option("--port", options.port, "port backend: auto, sim, none or ieee1284:NAME")
        ->check([](const std::string& spec) {
            return isPortSpec(spec) ? std::string() : "unknown port backend (auto, sim, none or ieee1284:NAME)";
        });
    app.add_option("--trace", options.trace, "write every port write to FILE as \"TIME VALUE\" lines");
    app.add_option("--vcd", options.vcd, "write every port write to FILE as a Value Change Dump");
    app.add_flag("--verbose", options.verbose, "say which backend, traces and scheduling are in use");
}

void addVirtualClockOption(CLI::App& app, PortOptions& options)
{
    app.add_flag("--virtual-clock", options.virtualClock,
                 "with --port sim or none: time passes at once, so traces come out instantly with nominal timing");
}

std::optional<std::string> portUsageError(const PortOptions& options, const std::string& configuredPort)
{
    const std::string& spec = options.port.empty() ? configuredPort : options.port;
    if (options.virtualClock && spec != "sim" && spec != "none")
        return "--virtual-clock only goes with --port sim or --port none, not " + spec;
    return std::nullopt;
}

PortSession::PortSession(std::unique_ptr<ParallelPort> port) : port_(std::move(port)) {}

PortSession::~PortSession()
{
    setPort(nullptr);
    if (clock_)
        setClock(nullptr);
}

std::variant<std::unique_ptr<PortSession>, PortError> PortSession::open(const PortOptions& options,
                                                                        const std::string& configuredPort)
{
    if (auto error = portUsageError(options, configuredPort))
        return PortError{*error};
    const std::string spec = options.port.empty() ? configuredPort : options.port;
    auto opened = openPort(spec, options.autoFallback);
    if (auto* error = std::get_if<PortError>(&opened))
        return *error;
    OpenedPort backend = std::move(std::get<OpenedPort>(opened));
    if (!backend.warning.empty())
        std::fprintf(stderr, "korvan: %s\n", backend.warning.c_str());
    if (options.verbose && !backend.detail.empty())
        std::fprintf(stderr, "korvan: %s\n", backend.detail.c_str());

    std::vector<std::unique_ptr<TraceSink>> traces;
    auto add = [&traces](auto created) -> std::optional<PortError> {
        if (auto* error = std::get_if<PortError>(&created))
            return *error;
        traces.push_back(std::move(std::get<0>(created)));
        return std::nullopt;
    };
    if (!options.trace.empty())
        if (auto error = add(TextTrace::create(options.trace)))
            return *error;
    if (!options.vcd.empty())
        if (auto error = add(VcdTrace::create(options.vcd)))
            return *error;

    if (options.verbose) {
        std::fprintf(stderr, "korvan: port %s\n", backend.port->name().c_str());
        if (!options.trace.empty())
            std::fprintf(stderr, "korvan: trace %s\n", options.trace.c_str());
        if (!options.vcd.empty())
            std::fprintf(stderr, "korvan: VCD %s\n", options.vcd.c_str());
    }
    std::unique_ptr<ParallelPort> port = std::move(backend.port);
    if (!traces.empty())
        port = std::make_unique<TracedPort>(std::move(port), std::move(traces));
    std::unique_ptr<PortSession> session(new PortSession(std::move(port)));
    if (options.virtualClock) {
        session->clock_ = std::make_unique<VirtualClock>();
        setClock(session->clock_.get());
    }
    installSignalSafety();
    setPort(session->port_.get());
    return session;
}

}  // namespace korvan::cli
