#include "port/openPort.h"

#include "port/Ieee1284Port.h"
#include "port/NullPort.h"
#include "port/SimPort.h"

namespace korvan {

namespace {

constexpr std::string_view kIeee1284Prefix = "ieee1284:";

}  // namespace

bool isPortSpec(const std::string& spec)
{
    return spec == "auto" || spec == "sim" || spec == "none" ||
           (spec.starts_with(kIeee1284Prefix) && spec.size() > kIeee1284Prefix.size());
}

std::variant<OpenedPort, PortError> openPort(const std::string& spec, AutoFallback fallback)
{
    if (spec == "sim")
        return OpenedPort{std::make_unique<SimPort>(), {}};
    if (spec == "none")
        return OpenedPort{std::make_unique<NullPort>(), {}};
    if (spec == "auto") {
        auto real = Ieee1284Port::openFirst();
        if (auto* port = std::get_if<std::unique_ptr<Ieee1284Port>>(&real))
            return OpenedPort{std::move(*port), {}};
        const PortError& error = std::get<PortError>(real);
        if (fallback == AutoFallback::refuse)
            return PortError{error.message +
                                 "; nothing was switched (to rehearse with the receiver model instead, give --port sim)",
                             error.detail};
        return OpenedPort{std::make_unique<SimPort>(),
                          error.message + "; using the receiver model (sim) instead, which switches no equipment "
                                          "(`korvan doctor` says what a real port needs)",
                          error.detail};
    }
    if (isPortSpec(spec)) {
        auto real = Ieee1284Port::open(spec.substr(kIeee1284Prefix.size()));
        if (auto* port = std::get_if<std::unique_ptr<Ieee1284Port>>(&real))
            return OpenedPort{std::move(*port), {}};
        return std::get<PortError>(real);
    }
    return PortError{"unknown port backend \"" + spec + "\" (auto, sim, none or ieee1284:NAME)"};
}

}  // namespace korvan
