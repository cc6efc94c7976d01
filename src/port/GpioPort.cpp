/*
 * Drives three output lines of a GPIO chip through the kernel's v2 line ioctls and keeps a spare
 * copy of each open request in a socket pair. open() resolves the spec, turns away foreign holders
 * and returns the port together with its lock. begin() then obtains the request and queues its
 * descriptor, write() sets values on it, and end() zeroes it and drains the queue. request_ is the
 * sender's own descriptor and handed_ the one taken from the queue; -1 means none in both, and
 * emergencyZero() prefers the first.
 */
#include "port/GpioPort.h"

#include <cerrno>
#include <cstring>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvan {

namespace {

constexpr std::uint64_t kAllLines = 0b111;

// Reads errno at the moment of the call, so take the text before any cleanup that may overwrite
// it, as begin() does before its close().
std::string errnoText() { return std::strerror(errno); }

// The spec's backend name with the lines by offset, whichever way they were given.
std::string backendName(const GpioLines& lines, const GpioSpec& spec)
{
    // With chip gpiochip0, offsets 17, 27, 22 and active-low set, this gives
    // "gpio:gpiochip0:17,27,22:active-low". Lines given by name also come out as offsets.
    std::string name = std::string(kGpioPrefix) + lines.chipName + ":";
    for (std::size_t i = 0; i < lines.offsets.size(); ++i)
        name += (i ? "," : "") + std::to_string(lines.offsets[i]);
    return name + (spec.activeLow ? ":active-low" : "");
}

int setValues(int request, std::uint8_t value) noexcept
{
    gpio_v2_line_values values{};
    // Bit i belongs to the i-th requested offset, so value 5 (101) raises D0 and D2 and clears D1.
    // Higher bits are dropped: 9 becomes 1. The full mask makes each call set all three lines, not
    // just those at 1.
    values.bits = value & kAllLines;
    values.mask = kAllLines;
    return ::ioctl(request, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
}

bool sendDescriptor(int socket, int fd)
{
    // The descriptor travels as ancillary data beside one byte of payload, whose content means
    // nothing; the byte gives the final test a length of 1 to check.
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    ssize_t sent;
    // A signal may interrupt the send before anything is queued, so EINTR retries. MSG_NOSIGNAL
    // turns a broken socket into an error return instead of a SIGPIPE that would kill the sender.
    while ((sent = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == 1;
}

// The descriptor of the next message waiting on socket, or -1 when none waits.
int receiveDescriptor(int socket) noexcept
{
    char byte;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_DONTWAIT matters twice: end() loops until the queue is empty, and emergencyZero() may
    // run in a signal handler, so neither may block here. MSG_CMSG_CLOEXEC keeps the received
    // descriptor out of programs started by exec.
    if (::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) < 0)
        return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
        return -1;
    int fd;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

}  // namespace

// Takes ownership of both socket descriptors. name_ is built from the member lines_, since the
// parameter has been moved from by then; this relies on lines_ being declared before name_.
GpioPort::GpioPort(GpioChip chip, GpioLines lines, const GpioSpec& spec, int sender, int keeper)
    : chip_(std::move(chip)), lines_(std::move(lines)), activeLow_(spec.activeLow), consumer_(spec.consumer),
      name_(backendName(lines_, spec)), sender_(sender), keeper_(keeper)
{
}

GpioPort::~GpioPort()
{
    // Must come before the sockets are closed: end() still reads keeper_ to take back a queued
    // request.
    end();
    ::close(sender_);
    ::close(keeper_);
}

GpioPort::Opening GpioPort::open(const GpioSpec& spec)
{
    auto found = findGpioLines(spec);
    if (auto* error = std::get_if<PortError>(&found))
        return *error;
    // A reference into found, not a copy, so found has to stay alive until the lines are moved
    // into the port.
    GpioLines& lines = std::get<GpioLines>(found);
    auto opened = GpioChip::open(lines.chipPath);
    if (auto* error = std::get_if<PortError>(&opened))
        return *error;
    GpioChip& chip = std::get<GpioChip>(opened);
    const std::string what = "the port " + backendName(lines, spec);
    // A line held under another name is another program's (a kernel LED driver, a daemon);
    // under ours it may be another sender's sequence, which the lock waits for.
    for (unsigned offset : lines.offsets)
        if (const auto line = chip.line(offset); line && line->used && line->consumer != spec.consumer)
            return PortError{what + ": line " + std::to_string(offset) +
                             (line->name.empty() ? "" : " (" + line->name + ")") + " of " + lines.chipName +
                             " is held by " + (line->consumer.empty() ? "another program" : "\"" + line->consumer + "\"")};
    // The lock goes by the chip's path, not by the lines, so two specs for different lines of one
    // chip share it.
    auto lock = PortLock::openNode(lines.chipPath, what);
    if (auto* error = std::get_if<PortError>(&lock))
        return *error;
    int pair[2];
    // Datagrams keep each descriptor a message of its own, so one receive takes exactly one
    // request.
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0)
        return PortError{what + ": cannot make the socket pair for its guardian: " + errnoText()};
    return Opened{std::unique_ptr<GpioPort>(new GpioPort(std::move(chip), std::move(lines), spec, pair[0], pair[1])),
                  std::move(std::get<std::unique_ptr<PortLock>>(lock))};
}

std::string GpioPort::busyText() const
{
    // Asks the chip afresh, after the request has failed. The holder may have let go in the
    // meantime, and then the plain EBUSY text is returned.
    for (unsigned offset : lines_.offsets)
        if (const auto line = chip_.line(offset); line && line->used)
            return "line " + std::to_string(offset) + (line->name.empty() ? "" : " (" + line->name + ")") +
                   " is held by " + (line->consumer.empty() ? "another program" : "\"" + line->consumer + "\"");
    return std::strerror(EBUSY);
}

std::optional<PortError> GpioPort::begin()
{
    // A second begin() within a sequence keeps the current request; asking again would find the
    // lines busy with our own.
    if (request_ >= 0)
        return std::nullopt;
    gpio_v2_line_request request{};
    // The order of the offsets fixes the bits: the first becomes bit 0, D0, and so on.
    for (std::size_t i = 0; i < lines_.offsets.size(); ++i)
        request.offsets[i] = lines_.offsets[i];
    request.num_lines = static_cast<std::uint32_t>(lines_.offsets.size());
    // The structure starts zeroed and the last byte is never copied over, so a long name is cut
    // but stays terminated.
    std::strncpy(request.consumer, consumer_.c_str(), sizeof request.consumer - 1);
    request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT | (activeLow_ ? GPIO_V2_LINE_FLAG_ACTIVE_LOW : 0);
    // The starting value is part of the request itself, so the lines become outputs already at
    // logical 0. With active-low the kernel inverts the level, and write() needs no case for it.
    request.config.num_attrs = 1;
    request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    request.config.attrs[0].attr.values = 0;
    request.config.attrs[0].mask = kAllLines;
    if (::ioctl(chip_.descriptor(), GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
        // Kept aside because busyText() makes further calls on the chip, which can change errno.
        const int error = errno;
        return PortError{name_ + ": cannot request the lines: " +
                         (error == EBUSY ? busyText() : std::string(std::strerror(error)))};
    }
    request_ = request.fd;
    // A sequence without a copy for the guardian is not allowed to start: on failure the request
    // is closed and request_ returns to -1, so write() refuses.
    if (!sendDescriptor(sender_, request_)) {
        const std::string why = errnoText();
        ::close(request_);
        request_ = -1;
        return PortError{name_ + ": cannot hand the lines to the guardian: " + why};
    }
    return std::nullopt;
}

void GpioPort::end()
{
    // In a guardian, the dead sender's request, at 0 already: let go of it with the port.
    if (handed_ >= 0) {
        ::close(handed_);
        handed_ = -1;
    }
    if (request_ < 0)
        return;
    setValues(request_, 0);
    // A queued copy would keep the request open after our own close, and the lines held. Draining
    // also leaves the next begin() with an empty queue, so the guardian cannot pick up a request
    // from an earlier sequence.
    for (int kept; (kept = receiveDescriptor(keeper_)) >= 0;)
        ::close(kept);
    ::close(request_);
    request_ = -1;
}

std::optional<PortError> GpioPort::write(std::uint8_t value)
{
    if (request_ < 0)
        return PortError{name_ + ": written outside a sequence (the lines are not requested)"};
    if (setValues(request_, value) != 0)
        return PortError{name_ + ": cannot set the lines: " + errnoText()};
    return std::nullopt;
}

int GpioPort::takeHandedRequest() noexcept
{
    // A queued message can be received only once, so the descriptor is remembered for repeated
    // calls.
    if (handed_ < 0)
        handed_ = receiveDescriptor(keeper_);
    return handed_;
}

bool GpioPort::emergencyZero() noexcept
{
    // A signal handler must leave errno as it was, or the interrupted code could report the wrong
    // error.
    const int saved = errno;
    const int request = request_ >= 0 ? request_ : takeHandedRequest();
    // False when there is no request at all, as between sequences, and when the ioctl fails.
    const bool zeroed = request >= 0 && setValues(request, 0) == 0;
    errno = saved;
    return zeroed;
}

}  // namespace korvan
