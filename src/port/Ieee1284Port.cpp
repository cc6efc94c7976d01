#include "port/Ieee1284Port.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <ieee1284.h>

namespace korvan {

namespace {

using PortList = std::unique_ptr<parport_list, void (*)(parport_list*)>;

void freePorts(parport_list* list)
{
    ieee1284_free_ports(list);
    delete list;
}

// libieee1284's own words for its result codes (from ieee1284.h).
std::string errorText(int code)
{
    std::string text;
    switch (code) {
    case E1284_NOTIMPL: text = "Not implemented in libieee1284"; break;
    case E1284_NOTAVAIL: text = "Not available on this system"; break;
    case E1284_TIMEDOUT: text = "Operation timed out"; break;
    case E1284_REJECTED: text = "IEEE 1284 negotiation rejected"; break;
    case E1284_NEGFAILED: text = "Negotiation went wrong"; break;
    case E1284_NOMEM: text = "No memory left"; break;
    case E1284_INIT: text = "Error initialising port"; break;
    case E1284_SYS: text = "Error interfacing system"; break;
    case E1284_NOID: text = "No IEEE 1284 ID available"; break;
    case E1284_INVALIDPORT: text = "Invalid port"; break;
    default: text = "error " + std::to_string(code); break;
    }
    if ((code == E1284_SYS || code == E1284_INIT) && errno != 0)
        text += std::string(" (") + std::strerror(errno) + ")";
    return text;
}

std::variant<PortList, PortError> findPorts()
{
    PortList list(new parport_list{}, freePorts);
    errno = 0;
    if (const int code = ieee1284_find_ports(list.get(), 0); code != E1284_OK) {
        list.reset();
        return PortError{"libieee1284 cannot list the parallel ports: " + errorText(code)};
    }
    return list;
}

// Opens and claims the port; on failure says which step failed.
std::optional<std::string> openAndClaim(parport* port)
{
    int capabilities = 0;
    errno = 0;
    if (const int code = ieee1284_open(port, 0, &capabilities); code != E1284_OK)
        return std::string(port->name) + ": cannot open: " + errorText(code);
    errno = 0;
    if (const int code = ieee1284_claim(port); code != E1284_OK) {
        const std::string message = std::string(port->name) + ": cannot claim: " + errorText(code);
        ieee1284_close(port);
        return message;
    }
    return std::nullopt;
}

}  // namespace

Ieee1284Port::Ieee1284Port(PortList ports, parport* port) : ports_(std::move(ports)), port_(port)
{
    ieee1284_write_data(port_, 0);
}

Ieee1284Port::~Ieee1284Port()
{
    ieee1284_write_data(port_, 0);
    ieee1284_release(port_);
    ieee1284_close(port_);
}

Ieee1284Port::Opened Ieee1284Port::open(const std::string& name)
{
    auto found = findPorts();
    if (auto* error = std::get_if<PortError>(&found))
        return *error;
    PortList ports = std::move(std::get<PortList>(found));
    std::string known;
    for (int i = 0; i < ports->portc; ++i) {
        parport* port = ports->portv[i];
        if (name != port->name) {
            known += (known.empty() ? "" : ", ") + std::string(port->name);
            continue;
        }
        if (auto error = openAndClaim(port))
            return PortError{"ieee1284:" + *error};
        return std::unique_ptr<Ieee1284Port>(new Ieee1284Port(std::move(ports), port));
    }
    return PortError{"ieee1284:" + name + ": libieee1284 knows no such port (it knows: " +
                     (known.empty() ? "none" : known) + ")"};
}

Ieee1284Port::Opened Ieee1284Port::openFirst()
{
    auto found = findPorts();
    if (auto* error = std::get_if<PortError>(&found))
        return *error;
    PortList ports = std::move(std::get<PortList>(found));
    std::string failed;
    std::string guesses;
    std::string guessFailures;
    for (int i = 0; i < ports->portc; ++i) {
        parport* port = ports->portv[i];
        auto error = openAndClaim(port);
        if (!error)
            return std::unique_ptr<Ieee1284Port>(new Ieee1284Port(std::move(ports), port));
        const bool guess = std::string_view(port->name).starts_with("0x");
        std::string& list = guess ? guessFailures : failed;
        list += (list.empty() ? "" : "; ") + *error;
        if (guess)
            guesses += (guesses.empty() ? "" : " ") + std::string(port->name);
    }
    PortError error{failed.empty() ? "no parallel port found"
                                   : "no parallel port could be opened and claimed (" + failed + ")"};
    if (!guesses.empty())
        error.detail = guesses + ", which libieee1284 tried too, are its guesses at the usual port addresses, "
                                 "not ports found (" + guessFailures + ")";
    else if (failed.empty())
        error.detail = "libieee1284 lists no port at all";
    return error;
}

std::optional<PortError> Ieee1284Port::write(std::uint8_t value)
{
    ieee1284_write_data(port_, value);
    return std::nullopt;
}

std::string Ieee1284Port::name() const { return std::string("ieee1284:") + port_->name; }

void Ieee1284Port::emergencyZero() noexcept { ieee1284_write_data(port_, 0); }

}  // namespace korvan
