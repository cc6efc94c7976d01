#include "cli/port_options.h"

#include <cstdio>
#include <vector>

#include "cli/messages.h"
#include "korvan/protocol.h"
#include "korvan/signals.h"
#include "port/TextTrace.h"
#include "port/TracedPort.h"
#include "port/VcdTrace.h"
#include "port/openPort.h"

namespace korvan::cli {

void addPortOptions(CLI::App& app, PortOptions& options)
{
    app.add_option("--port", options.port, "auto, sim, none or ieee1284:NAME (default: the settings' port, else auto)")
        ->type_name("BACKEND")
        ->check([](const std::string& spec) {
            if (isPortSpec(spec))
                return std::string();
            static constexpr std::string_view backends[] = {"auto", "sim", "none"};
            // A libieee1284 name given bare (parport0, 0x378) is a real port meant.
            const bool bare = (spec.starts_with("parport") || spec.starts_with("0x")) && quote(spec) == '"' + spec + '"';
            return "unknown port backend " + quote(spec) +
                   (bare ? " (did you mean ieee1284:" + spec + "?)" : didYouMean(spec, backends)) +
                   ": give auto, sim, none or ieee1284:NAME";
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
