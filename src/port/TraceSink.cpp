#include "port/TraceSink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korvan {

TraceSink::TraceSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

TraceSink::~TraceSink() { ::close(fd_); }

bool TraceSink::writeAll(const char* data, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<PortError> TraceSink::failure() const
{
    return PortError{"cannot write the trace " + path_ + ": " + std::strerror(errno)};
}

std::int64_t TraceSink::notBeforeLast(std::int64_t timeUs) noexcept
{
    const std::int64_t last = lastUs_.load(std::memory_order_relaxed);
    if (timeUs < last)
        return last;
    lastUs_.store(timeUs, std::memory_order_relaxed);
    return timeUs;
}

char* appendDecimal(char* out, std::int64_t value) noexcept
{
    char digits[20];
    int n = 0;
    std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *out++ = '-';
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

}  // namespace korvan
