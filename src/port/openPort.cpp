/*
 * Turns a port spec into an opened port together with the lock that goes with it. openPort() tries
 * the fixed words first, then the GPIO prefix, then ieee1284 names, and simulated() and real()
 * bring the different results into one OpenedPort. Real ports come from the kernel's ppdev when it
 * lists any, otherwise from libieee1284. Errors come back as a PortError, except that "auto" may
 * turn one into a warning on a simulated port.
 */
#include "port/openPort.h"

#include "port/GpioPort.h"
#include "port/Ieee1284Port.h"
#include "port/NullPort.h"
#include "port/SimPort.h"

namespace korvan {

namespace {

constexpr std::string_view kIeee1284Prefix = "ieee1284:";

// sim and none share the user's simulated-port lock.
std::variant<OpenedPort, PortError> simulated(std::unique_ptr<ParallelPort> port, std::string warning = {},
                                              std::string detail = {})
{
    // A lock that cannot be had fails the whole opening, and the port passed in is destroyed with
    // it.
    auto lock = PortLock::openSimulated();
    if (auto* error = std::get_if<PortError>(&lock))
        return *error;
    return OpenedPort{std::move(port), std::move(std::get<std::unique_ptr<PortLock>>(lock)), std::move(warning),
                      std::move(detail)};
}

std::variant<OpenedPort, PortError> real(RealPortOpening opening)
{
    if (auto* error = std::get_if<PortError>(&opening))
        return *error;
    auto& opened = std::get<OpenedRealPort>(opening);
    return OpenedPort{std::move(opened.port), std::move(opened.lock), {}, std::move(opened.zeroed)};
}

// The port of that name: the kernel's ppdev port where the kernel has any (libieee1284's
// search would claim them all), else libieee1284's.
RealPortOpening openRealPort(const std::string& name)
{
    const auto ppdev = PpdevPort::found();
    if (ppdev.empty())
        return Ieee1284Port::open(name);
    // Collects the names passed over, so that the error can list them: with a and b found and c
    // asked for, it reads "a, b".
    std::string known;
    for (const auto& port : ppdev) {
        if (port == name)
            return PpdevPort::open(name);
        known += (known.empty() ? "" : ", ") + port;
    }
    return PortError{"ieee1284:" + name + ": no such port (the kernel's parallel ports: " + known + ")"};
}

}  // namespace

RealPortOpening openFirstRealPort()
{
    if (PpdevPort::found().empty())
        return Ieee1284Port::openFirst();
    return PpdevPort::openFirst();
}

bool isPortSpec(const std::string& spec)
{
    // A bare prefix is refused: "ieee1284:" has 9 characters, and the size must exceed that.
    return spec == "auto" || spec == "sim" || spec == "none" ||
           (spec.starts_with(kIeee1284Prefix) && spec.size() > kIeee1284Prefix.size()) ||
           (spec.starts_with(kGpioPrefix) && spec.size() > kGpioPrefix.size());
}

std::variant<OpenedPort, PortError> openPort(const std::string& spec, AutoFallback fallback)
{
    if (spec == "sim")
        return simulated(std::make_unique<SimPort>());
    if (spec == "none")
        return simulated(std::make_unique<NullPort>());
    if (spec == "auto") {
        auto found = openFirstRealPort();
        if (std::holds_alternative<OpenedRealPort>(found))
            return real(std::move(found));
        // With a fallback allowed, the real port's error is not lost: its message becomes the
        // warning and its detail is carried along. Should the simulated lock fail as well, that
        // error is returned instead.
        const PortError& error = std::get<PortError>(found);
        if (fallback == AutoFallback::refuse)
            return PortError{error.message +
                                 "; nothing was switched (to rehearse with the receiver model instead, give --port sim)",
                             error.detail};
        return simulated(std::make_unique<SimPort>(),
                         error.message + "; using the receiver model (sim) instead, which switches no equipment "
                                         "(`korvan doctor` says what a real port needs)",
                         error.detail);
    }
    if (spec.starts_with(kGpioPrefix)) {
        auto parsed = parseGpioSpec(spec);
        if (auto* mistake = std::get_if<std::string>(&parsed))
            return PortError{spec + ": " + *mistake};
        auto found = GpioPort::open(std::get<GpioSpec>(parsed));
        if (auto* opened = std::get_if<GpioPort::Opened>(&found))
            return OpenedPort{std::move(opened->port), std::move(opened->lock), {}};
        return std::get<PortError>(found);
    }
    // The other accepted forms have returned by now, so a true answer here means the ieee1284
    // prefix with a name after it, and substr() cannot be empty.
    if (isPortSpec(spec)) {
        return real(openRealPort(spec.substr(kIeee1284Prefix.size())));
    }
    return PortError{"unknown port backend \"" + spec + "\" (auto, sim, none, ieee1284:NAME or gpio:CHIP:A,B,C)"};
}

}  // namespace korvan
