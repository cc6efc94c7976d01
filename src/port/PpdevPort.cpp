/*
 * Drives a parallel port through its ppdev node. Opening takes the port's lock without waiting,
 * claims the port once to bring its lines to 0, and lets go of both again. Later sequences go
 * through begin(), write() and end(), with claimed_ recording whether this object holds the
 * kernel's claim; the caller is expected to hold the returned lock around them. Failures come back
 * as PortError values.
 */
#include "port/PpdevPort.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace korvan {

namespace {

std::string nodeOf(const std::string& name) { return "/dev/" + name; }

bool isPpdevName(const std::string& name)
{
    // At least one digit must follow the 7 letters of "parport"; without the length test the bare
    // word would pass, since all_of is true for an empty range.
    return name.size() > 7 && name.starts_with("parport") &&
           std::all_of(name.begin() + 7, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string errnoText() { return std::strerror(errno); }

// Who has claimed the port in the kernel now ("none" when nobody has), if the kernel says.
std::string activeHolder(const std::string& name)
{
    // An unreadable file leaves the string empty, which claim() treats as "not known" and goes on
    // to PPCLAIM.
    std::ifstream active("/proc/sys/dev/parport/" + name + "/devices/active");
    std::string holder;
    std::getline(active, holder);
    return holder;
}

}  // namespace

std::vector<std::string> PpdevPort::found()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error))
        if (const std::string name = entry.path().filename(); isPpdevName(name))
            names.push_back(name);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Shorter names first puts parport2 before parport10, which plain text order would
        // reverse.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

RealPortOpening PpdevPort::open(const std::string& name)
{
    const std::string node = nodeOf(name);
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return PortError{"ieee1284:" + name + ": cannot open " + node + ": " + errnoText()};
    // From here the object owns fd, so each early return below closes it.
    std::unique_ptr<PpdevPort> port(new PpdevPort(fd, name));
    auto lock = PortLock::openNode(node, "the port ieee1284:" + name);
    if (auto* error = std::get_if<PortError>(&lock))
        return PortError{"ieee1284:" + name + ": " + error->message};
    OpenedRealPort opened{nullptr, std::move(std::get<std::unique_ptr<PortLock>>(lock)), false, {}};
    // With a limit of 0 one attempt is made and a busy port fails at once; the empty notice keeps
    // that quiet.
    opened.inUse = opened.lock->acquire({std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                         [](const std::string&) {}, {}})
                       .has_value();
    if (opened.inUse) {
        opened.zeroed = port->name() + " is in another sender's sequence, which ends with its lines at 0";
    } else {
        auto claimed = port->claim();
        // The object was never claimed in this case, so its destructor closes the node without
        // writing to the lines.
        if (claimed) {
            opened.lock->release();
            return *claimed;
        }
        unsigned char found = 0;
        // The read has to come before end(), which overwrites the lines with 0. A value of 4 is
        // reported as "its lines read 4 when it was opened, and were set to 0".
        const bool read = ::ioctl(fd, PPRDATA, &found) == 0;
        port->end();
        opened.lock->release();
        opened.zeroed = !read       ? port->name() + ": its lines were set to 0"
                        : found == 0 ? port->name() + ": its lines were at 0"
                                     : port->name() + ": its lines read " + std::to_string(found) +
                                           " when it was opened, and were set to 0";
    }
    opened.port = std::move(port);
    return opened;
}

RealPortOpening PpdevPort::openFirst()
{
    std::string failed;
    for (const auto& name : found()) {
        auto opening = open(name);
        // A port in use by another sender also counts as opened and ends the search; its inUse
        // flag tells the caller.
        if (std::holds_alternative<OpenedRealPort>(opening))
            return opening;
        failed += (failed.empty() ? "" : "; ") + std::get<PortError>(opening).message;
    }
    return PortError{failed.empty() ? "no parallel port found"
                                    : "no parallel port could be opened and claimed (" + failed + ")"};
}

PpdevPort::~PpdevPort()
{
    end();
    ::close(fd_);
}

std::optional<PortError> PpdevPort::claim()
{
    // PPCLAIM would wait in the kernel, under ppdev's one mutex, for a holder that is not
    // korvan (which would hold this port's lock): refused instead.
    if (const std::string holder = activeHolder(name_); !holder.empty() && holder != "none")
        return PortError{name() + ": the kernel's " + holder + " holds the port (a printer driver: `sudo rmmod lp`)"};
    if (::ioctl(fd_, PPCLAIM) != 0)
        return PortError{name() + ": cannot claim: " + errnoText()};
    claimed_ = true;
    return std::nullopt;
}

std::optional<PortError> PpdevPort::write(std::uint8_t value)
{
    if (!claimed_)
        return PortError{name() + ": written outside a sequence (not claimed)"};
    unsigned char byte = value;
    if (::ioctl(fd_, PPWDATA, &byte) != 0)
        return PortError{name() + ": cannot write the data lines: " + errnoText()};
    return std::nullopt;
}

bool PpdevPort::emergencyZero() noexcept
{
    // errno is restored so that code interrupted by a signal handler calling this still sees its
    // own value.
    const int saved = errno;
    unsigned char zero = 0;
    const bool zeroed = ::ioctl(fd_, PPWDATA, &zero) == 0;
    errno = saved;
    return zeroed;
}

std::optional<PortError> PpdevPort::begin()
{
    // A repeated begin() succeeds without a second PPCLAIM. Claims are not counted: one end()
    // gives the port back.
    if (claimed_)
        return std::nullopt;
    return claim();
}

void PpdevPort::end()
{
    if (!claimed_)
        return;
    // The zero must go out before PPRELEASE, because ppdev refuses data writes from a file that
    // does not hold the claim. Clearing claimed_ afterwards makes a second end(), such as the
    // destructor's, do nothing.
    unsigned char zero = 0;
    ::ioctl(fd_, PPWDATA, &zero);
    ::ioctl(fd_, PPRELEASE);
    claimed_ = false;
}

}  // namespace korvan
