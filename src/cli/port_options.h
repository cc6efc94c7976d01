// The port options every subcommand that sends shares (--port, --trace, --vcd, --verbose),
// and the port session they open: the backend with its traces and its port lock (one sender
// at a time, waiting up to the settings' port_wait) and its guardian process (korvan/Guardian.h),
// installed for the protocol, with the signal handlers in place (see korvan/signals.h; a host that wants its own hook calls
// installSignalSafety again after opening).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <CLI/CLI.hpp>

#include "sending/Guardian.h"
#include "store/Settings.h"
#include "platform/clock.h"
#include "port/ParallelPort.h"
#include "port/openPort.h"

namespace korvan::cli {

struct PortOptions {
    std::string port;  // empty: the settings' choice
    std::string trace;
    std::string vcd;
    bool verbose = false;
    bool virtualClock = false;  // sim and none only: instant, exact timing for traces
    bool hostVirtualClock = false;  // the headless host times the traces on its own virtual clock
    AutoFallback autoFallback = AutoFallback::receiverModel;  // set by the commands, not an option
    // Files the traces must not be written over, besides the audit log.
    std::filesystem::path settingsFile;
    std::filesystem::path groupDir{"."};
};

void addPortOptions(CLI::App& app, PortOptions& options);
// --virtual-clock, for the commands that send without a host (a host brings its own clock).
void addVirtualClockOption(CLI::App& app, PortOptions& options);

// What is wrong with the options as a command line, given the settings' port, if anything
// (a trace that would write over a file korvan keeps among it).
std::optional<std::string> portUsageError(const PortOptions& options, const std::string& configuredPort);

class PortSession {
public:
    // Opens the backend named by options.port, else by the settings' port, with the traces
    // the options ask for, and installs it (setPort). Says on stderr when auto fell back to
    // sim, and with --verbose which backend and traces are in use. On failure, the message.
    static std::variant<std::unique_ptr<PortSession>, PortError> open(const PortOptions& options,
                                                                      const Settings& settings);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    ParallelPort& port() { return *port_; }

private:
    PortSession() = default;

    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<ParallelPort> port_;
    std::unique_ptr<Guardian> guardian_;
};

}  // namespace korvan::cli
