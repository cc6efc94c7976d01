/*
 * Writes trace records straight to a descriptor and formats the numbers and times that go into
 * them. writeAll() loops until a record is out; on the first failure it has cutBack() remove the
 * partial record and keeps the cause in failedErrno_, after which it refuses every record and
 * failure() can name the cause. notBeforeLast() keeps times in order through lastUs_.
 */
#include "port/TraceSink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"

namespace korvan {

namespace {

bool isRegular(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TraceSink::TraceSink(int fd, std::string path) : fd_(fd), path_(std::move(path)), regular_(isRegular(fd)) {}

TraceSink::~TraceSink() { ::close(fd_); }

bool TraceSink::writeAll(const char* data, std::size_t size) noexcept
{
    if (failedErrno_.load(std::memory_order_relaxed) != 0)
        return false;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd_, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking descriptor takes no bytes for now: wait without a time limit until it
            // does, then retry.
            pollfd ready{fd_, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        if (n <= 0) {
            // Saved before cutBack(), whose calls may change errno. A write of 0 bytes sets no
            // errno, and a stored 0 would mean no failure.
            const int why = n == 0 ? EIO : errno;
            cutBack(written);
            failedErrno_.store(why, std::memory_order_relaxed);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void TraceSink::cutBack(std::size_t written) noexcept
{
    if (written == 0 || !regular_)
        return;
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0)
        return;
    // With the offset at 1000 after 12 bytes of a record, the file ends at 988 again. ftruncate
    // does not move the offset, hence the seek.
    const off_t wholeEnd = end - static_cast<off_t>(written);
    if (::ftruncate(fd_, wholeEnd) == 0)
        ::lseek(fd_, wholeEnd, SEEK_SET);
}

std::optional<PortError> TraceSink::failure() const
{
    return PortError{"cannot write the trace " + path_ + ": " + std::strerror(failedErrno_.load(std::memory_order_relaxed))};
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
    // Negated as unsigned, since the lowest int64 has no positive counterpart; its 19 digits fit
    // the buffer.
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

std::string utcText(std::int64_t unixUs)
{
    // Division rounds toward zero, so a negative remainder takes one second more: -1 gives second
    // -1 and 999999 microseconds.
    const std::time_t seconds = static_cast<std::time_t>(unixUs / 1'000'000 - (unixUs % 1'000'000 < 0 ? 1 : 0));
    const long micros = static_cast<long>(unixUs - static_cast<std::int64_t>(seconds) * 1'000'000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%06ldZ", micros);
    return text;
}

std::int64_t wallClockAtTimeZeroUs()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A wall clock of 1000 s with the clock in use at 3 s puts time 0 at 997 s.
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000 - clock().nowUs();
}

std::string wallClockAtTimeZero() { return utcText(wallClockAtTimeZeroUs()); }

}  // namespace korvan
