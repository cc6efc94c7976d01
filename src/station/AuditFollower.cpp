#include "station/AuditFollower.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "store/AuditLogReader.h"

namespace korvan::station {
namespace {

constexpr std::size_t kChunk = 256 * 1024;

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

AuditFollower::AuditFollower(std::filesystem::path log) : log_(std::move(log))
{
    lines_ = ::memfd_create("korvan-audit-lines", MFD_CLOEXEC);
    std::error_code ignored;
    std::filesystem::create_directories(log_.parent_path(), ignored);
    watch_ = std::make_unique<DirectoryWatch>(log_.parent_path());
}

AuditFollower::~AuditFollower()
{
    for (const int fd : {fd_, lines_})
        if (fd >= 0)
            ::close(fd);
}

// Whether a log is open, the one now at the path (read from its start when it is new).
bool AuditFollower::reopen()
{
    const int fd = ::open(log_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return fd_ >= 0;
    }
    if (fd_ >= 0 && st.st_dev == device_ && st.st_ino == inode_) {
        ::close(fd);
        return true;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    offset_ = 0;
    return true;
}

std::optional<std::string> AuditFollower::read(const std::function<void(const AuditRecord&)>& each)
{
    std::optional<std::string> problem;
    if (fd_ >= 0) {
        // What the old file still got before it was replaced.
        struct stat st{};
        if (::stat(log_.c_str(), &st) != 0 || st.st_ino != inode_ || st.st_dev != device_)
            problem = readFrom(fd_, each);
    }
    if (!problem && reopen()) {
        struct stat st{};
        if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) < offset_)
            offset_ = 0;  // cut short: read again
        problem = readFrom(fd_, each);
    }
    if (!problem) {
        lastProblem_.clear();
        return std::nullopt;
    }
    if (*problem == lastProblem_)
        return std::nullopt;
    lastProblem_ = *problem;
    return problem;
}

std::optional<std::string> AuditFollower::readFrom(int fd, const std::function<void(const AuditRecord&)>& each)
{
    if (lines_ < 0)
        return "cannot follow the audit log " + log_.string() + ": no memory file for it";
    std::vector<char> buffer(kChunk);
    for (;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return "cannot read the audit log " + log_.string() + ": " + std::strerror(errno);
        if (got == 0)
            return std::nullopt;
        const auto size = static_cast<std::size_t>(got);
        std::size_t whole = size;
        if (buffer[size - 1] != '\n') {
            const void* last = ::memrchr(buffer.data(), '\n', size);
            if (last)
                whole = static_cast<std::size_t>(static_cast<const char*>(last) - buffer.data()) + 1;
            else if (size < buffer.size())
                return std::nullopt;  // a record on its way: the rest comes with the next change
            // else a line longer than any record, handed on piece by piece to be skipped
        }
        // The reader takes a descriptor: the whole lines go to it through a memory file.
        if (::ftruncate(lines_, 0) != 0 || ::lseek(lines_, 0, SEEK_SET) != 0 ||
            !writeAll(lines_, buffer.data(), whole) || ::lseek(lines_, 0, SEEK_SET) != 0)
            return "cannot follow the audit log " + log_.string() + ": " + std::strerror(errno);
        AuditLogReader reader(lines_);
        while (const std::optional<AuditRecord> record = reader.next())
            each(*record);
        offset_ += whole;
    }
}

}  // namespace korvan::station
