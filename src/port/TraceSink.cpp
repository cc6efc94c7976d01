/*
 * Writes trace records straight to a descriptor and keeps the errno of the write that failed,
 * which ends the trace for good. A derived sink passes its time through notBeforeLast(), formats
 * the record and hands it to writeAll(), which checks the shared errno first and sets it on
 * failure. recordFailure() and incomplete() read that errno to tell a stalled reader from other
 * errors. Free functions format numbers and the wall clock.
 */
#include "port/TraceSink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"

namespace korvan {

namespace {

mode_t fileType(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Without a page to share (no memory to map one), the trace fails at once: the guardian
// could not tell where it had ended.
std::atomic<int> unshared{ENOMEM};

// In a page that the processes forked later share.
std::atomic<int>* sharedFailure()
{
    // The flag is read and set inside signal handlers and by forked processes, where an atomic
    // built on a hidden lock could deadlock or fail to exclude.
    static_assert(std::atomic<int>::is_always_lock_free);
    void* page = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? &unshared : new (page) std::atomic<int>(0);
}

}  // namespace

TraceSink::TraceSink(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), regular_(fileType(fd) == S_IFREG), socket_(fileType(fd) == S_IFSOCK),
      failedErrno_(sharedFailure())
{
}

TraceSink::~TraceSink()
{
    ::close(fd_);
    if (failedErrno_ != &unshared)
        ::munmap(failedErrno_, sizeof(std::atomic<int>));
}

ssize_t TraceSink::writeOnce(const char* data, std::size_t size) noexcept
{
    if (socket_)
        return ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    return ::write(fd_, data, size);
}

bool TraceSink::writeAll(const char* data, std::size_t size) noexcept
{
    if (failedErrno_->load(std::memory_order_relaxed) != 0)
        return false;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = writeOnce(data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The errno is saved before cutBack(), whose own calls may overwrite it. A write of 0
            // bytes sets no errno and would loop forever, so it counts as EIO. EWOULDBLOCK is
            // folded into EAGAIN, the one value stalled() tests.
            const int why = n == 0 ? EIO : errno == EWOULDBLOCK ? EAGAIN : errno;
            cutBack(written);
            failedErrno_->store(why, std::memory_order_relaxed);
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
    // If 4 bytes of a record went out and the offset is now 104, the file is cut to 100. The
    // offset must move back too, since ftruncate leaves it at 104.
    const off_t wholeEnd = end - static_cast<off_t>(written);
    if (::ftruncate(fd_, wholeEnd) == 0)
        ::lseek(fd_, wholeEnd, SEEK_SET);
}

bool TraceSink::stalled() const { return failedErrno_->load(std::memory_order_relaxed) == EAGAIN; }

std::optional<PortError> TraceSink::failure() const
{
    if (stalled())
        return PortError{"cannot write the trace " + path_ + ": its reader is not taking it"};
    return PortError{"cannot write the trace " + path_ + ": " + std::strerror(failedErrno_->load(std::memory_order_relaxed))};
}

std::optional<PortError> TraceSink::recordFailure() const
{
    if (stalled())
        return std::nullopt;
    return failure();
}

std::optional<std::string> TraceSink::incomplete() const
{
    if (!stalled())
        return std::nullopt;
    return "the trace " + path_ + " is incomplete: its reader stopped taking it, so it ends there (the sequence went on)";
}

std::int64_t TraceSink::notBeforeLast(std::int64_t timeUs) noexcept
{
    // With the last record at 500, a time of 480 becomes 500; negative times become 0, the
    // starting value.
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
    // Negating as unsigned keeps the lowest int64 defined; its 19 digits fit the buffer.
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
    // -1 and 999999 microseconds, never a negative fraction.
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
    // Wall time now less the time already run: 5000000 less 2000000 puts time 0 at 3000000.
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000 - clock().nowUs();
}

std::string wallClockAtTimeZero() { return utcText(wallClockAtTimeZeroUs()); }

}  // namespace korvan
