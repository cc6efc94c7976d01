/*
 * Finds, opens and drives a parallel port through libieee1284. Both open functions list the ports
 * and pass candidates to openCandidate(), which opens one, gets its lock and tries a claim that
 * leaves the lines at 0. The winner is wrapped in an Ieee1284Port that owns the whole port list,
 * because its port_ points into it. From then on claimed_ governs everything: begin() sets it,
 * write() demands it, and end() zeroes the lines, releases the claim and clears it.
 */
#include "port/Ieee1284Port.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <ieee1284.h>

namespace korvan {

namespace {

using PortList = std::unique_ptr<parport_list, void (*)(parport_list*)>;

// Two steps because the memory has two owners: the library frees what it put in the list, while
// the structure itself came from new in findPorts().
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
    // Only these two codes point to a system error, so only they get errno's text. Callers set
    // errno to 0 before the library call, so a leftover from earlier work is not shown as the
    // cause.
    if ((code == E1284_SYS || code == E1284_INIT) && errno != 0)
        text += std::string(" (") + std::strerror(errno) + ")";
    return text;
}

std::variant<PortList, PortError> findPorts()
{
    // The structure starts zeroed and is owned from here on, so each way out frees it.
    PortList list(new parport_list{}, freePorts);
    errno = 0;
    if (const int code = ieee1284_find_ports(list.get(), 0); code != E1284_OK) {
        list.reset();
        return PortError{"libieee1284 cannot list the parallel ports: " + errorText(code)};
    }
    return list;
}

// The lock every sender of this port takes: its ppdev device node, else (direct I/O, whose
// file, if any, is /dev/port for every port) a shared lock file named after the port.
std::variant<std::unique_ptr<PortLock>, PortError> lockFor(parport* port)
{
    const std::string what = std::string("the port ieee1284:") + port->name;
    // The filename may be null and is tested first. "/dev/parport0" contains "parport" and locks
    // its own node; "/dev/port" does not, and a lock on it would make all direct I/O ports exclude
    // each other.
    if (port->filename && std::string_view(port->filename).find("parport") != std::string_view::npos)
        return PortLock::openNode(port->filename, what);
    return PortLock::openShared(port->name, what);
}

// A claim, a 0 on the lines and the release, to learn whether the port is there and to leave
// it at 0; not when another sender holds the port, which then is there.
std::optional<std::string> claimAndZero(parport* port, PortLock& lock, bool& inUse, std::string& zeroed)
{
    const std::string name = std::string("ieee1284:") + port->name;
    // A value from acquire() means the lock was not obtained, and the port is then taken to be in
    // use.
    inUse = lock.acquire({std::chrono::milliseconds(0), std::chrono::milliseconds(0), [](const std::string&) {}, {}})
                .has_value();
    if (inUse) {
        zeroed = name + " is in another sender's sequence, which ends with its lines at 0";
        // In use is a success: the port exists, and its lines must not be touched during someone
        // else's sequence. The caller learns of it through inUse and zeroed.
        return std::nullopt;
    }
    errno = 0;
    const int code = ieee1284_claim(port);
    if (code == E1284_OK) {
        // Read before the 0 is written, or the earlier level would be lost. A reading of 5 is
        // reported as "its lines read 5 when it was opened, and were set to 0"; a negative result
        // means no reading, and the text then mentions none.
        const int found = ieee1284_read_data(port);
        ieee1284_write_data(port, 0);
        ieee1284_release(port);
        zeroed = found == 0  ? name + ": its lines were at 0"
                 : found > 0 ? name + ": its lines read " + std::to_string(found) + " when it was opened, and were set to 0"
                             : name + ": its lines were set to 0";
    }
    // Reached whether or not the claim worked, so a port that fails here does not keep its lock.
    lock.release();
    if (code != E1284_OK)
        return std::string(port->name) + ": cannot claim: " + errorText(code);
    return std::nullopt;
}

// What a successful try hands on. The port is still open at that point but no longer claimed, and
// whoever receives this has to see that it gets closed.
struct Candidate {
    std::unique_ptr<PortLock> lock;
    bool inUse;
    std::string zeroed;
};

// Opens the port with its lock and tries a claim; on failure says which step failed.
std::variant<Candidate, std::string> openCandidate(parport* port)
{
    int capabilities = 0;
    errno = 0;
    if (const int code = ieee1284_open(port, 0, &capabilities); code != E1284_OK)
        return std::string(port->name) + ": cannot open: " + errorText(code);
    auto lock = lockFor(port);
    if (auto* error = std::get_if<PortError>(&lock)) {
        // Nothing owns the opened port yet, so each failure after ieee1284_open() has to close it
        // by hand.
        ieee1284_close(port);
        return std::string(port->name) + ": " + error->message;
    }
    bool inUse = false;
    std::string zeroed;
    if (auto error = claimAndZero(port, *std::get<std::unique_ptr<PortLock>>(lock), inUse, zeroed)) {
        ieee1284_close(port);
        return *error;
    }
    return Candidate{std::move(std::get<std::unique_ptr<PortLock>>(lock)), inUse, std::move(zeroed)};
}

}  // namespace

// Takes over a port that is already open. It must be one of the entries of ports, which keeps it
// alive.
Ieee1284Port::Ieee1284Port(PortList ports, parport* port) : ports_(std::move(ports)), port_(port) {}

Ieee1284Port::~Ieee1284Port()
{
    // Ends a sequence still running, so the lines go to 0 before the port closes. The list is a
    // member and is freed only after this body, so port_ stays valid throughout.
    end();
    ieee1284_close(port_);
}

RealPortOpening Ieee1284Port::open(const std::string& name)
{
    auto found = findPorts();
    if (auto* error = std::get_if<PortError>(&found))
        return *error;
    PortList ports = std::move(std::get<PortList>(found));
    std::string known;
    for (int i = 0; i < ports->portc; ++i) {
        parport* port = ports->portv[i];
        // Other names are gathered only for the "knows no such port" message. Once the name
        // matches, the function returns either way, so a port that fails to open is reported with
        // its own error.
        if (name != port->name) {
            known += (known.empty() ? "" : ", ") + std::string(port->name);
            continue;
        }
        auto candidate = openCandidate(port);
        if (auto* error = std::get_if<std::string>(&candidate))
            return PortError{"ieee1284:" + *error};
        auto& opened = std::get<Candidate>(candidate);
        // Moving the list moves only its owning pointer; the entries stay where they are, so port
        // remains valid.
        return OpenedRealPort{std::unique_ptr<Ieee1284Port>(new Ieee1284Port(std::move(ports), port)),
                              std::move(opened.lock), opened.inUse, std::move(opened.zeroed)};
    }
    return PortError{"ieee1284:" + name + ": libieee1284 knows no such port (it knows: " +
                     (known.empty() ? "none" : known) + ")"};
}

RealPortOpening Ieee1284Port::openFirst()
{
    auto found = findPorts();
    if (auto* error = std::get_if<PortError>(&found))
        return *error;
    PortList ports = std::move(std::get<PortList>(found));
    std::string failed;
    std::string guesses;
    std::string guessFailures;
    // Ports are tried in the library's order and the first that works wins, one in another
    // sender's use included. A failed candidate has already been closed by openCandidate().
    for (int i = 0; i < ports->portc; ++i) {
        parport* port = ports->portv[i];
        auto candidate = openCandidate(port);
        if (auto* opened = std::get_if<Candidate>(&candidate))
            return OpenedRealPort{std::unique_ptr<Ieee1284Port>(new Ieee1284Port(std::move(ports), port)),
                                  std::move(opened->lock), opened->inUse, std::move(opened->zeroed)};
        // Failures are sorted by name. If parport0 and 0x378 both fail, the message speaks of
        // parport0 and the detail of 0x378; if only 0x378 was listed and failed, the message is
        // "no parallel port found".
        const bool guess = std::string_view(port->name).starts_with("0x");
        std::string& list = guess ? guessFailures : failed;
        list += (list.empty() ? "" : "; ") + std::get<std::string>(candidate);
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
    // libieee1284 ignores a write to an unclaimed port and returns no result, so the refusal has
    // to be made here.
    if (!claimed_)
        return PortError{name() + ": written outside a sequence (not claimed)"};
    ieee1284_write_data(port_, value);
    return std::nullopt;
}

std::string Ieee1284Port::name() const { return std::string("ieee1284:") + port_->name; }

bool Ieee1284Port::emergencyZero() noexcept
{
    const int saved = errno;
    // Inside a sequence the first test suffices and no claim is made. Otherwise the claim decides,
    // and when it fails nothing is written and the result is false.
    const bool claimed = claimed_ || ieee1284_claim(port_) == E1284_OK;
    if (claimed)
        ieee1284_write_data(port_, 0);
    errno = saved;
    return claimed;
}

std::optional<PortError> Ieee1284Port::begin()
{
    // A repeated begin() keeps the claim already held.
    if (claimed_)
        return std::nullopt;
    errno = 0;
    if (const int code = ieee1284_claim(port_); code != E1284_OK)
        return PortError{name() + ": cannot claim: " + errorText(code)};
    // Set only after the claim has succeeded, so a failed begin() leaves write() refusing and
    // end() with nothing to do.
    claimed_ = true;
    return std::nullopt;
}

void Ieee1284Port::end()
{
    // Makes end() harmless without a sequence, as when the destructor calls it after one that has
    // already ended.
    if (!claimed_)
        return;
    // Has to precede the release, since the library writes only to a claimed port.
    ieee1284_write_data(port_, 0);
    ieee1284_release(port_);
    claimed_ = false;
}

}  // namespace korvan
