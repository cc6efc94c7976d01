/*
 * Opens a path once and does every check and read through that one descriptor, so type, size,
 * owner and bytes belong to the same file. The size is tested before anything is allocated, and
 * the read loop keeps to the limit on its own because a file can grow meanwhile. Each failure
 * returns no bytes and a message that starts with the path.
 */
#include "platform/readRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvan {
namespace {

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

// Closes the file on every return path. Copying is deleted because two owners would close the same
// number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// Uses a larger unit only when it divides exactly, so nothing is rounded: 65536 gives "64 KiB",
// 1536 gives "1536 bytes".
std::string sizeText(std::size_t bytes)
{
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0)
        return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

FileRead readRegularFile(const std::filesystem::path& path, std::size_t limit)
{
    const std::string name = path.string();
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // Saved before the strings are built, since allocation may change errno and it is needed
        // twice.
        const int error = errno;
        return {std::nullopt, name + ": cannot read: " + std::strerror(error), error == ENOENT};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return {std::nullopt, name + ": cannot read: " + std::strerror(errno)};
    if (!S_ISREG(st.st_mode))
        return {std::nullopt, name + ": is " + kindOf(st.st_mode) + ", not a regular file"};
    const std::string tooLarge = name + ": is larger than " + sizeText(limit) + ", too large for what it should hold";
    if (static_cast<std::size_t>(st.st_size) > limit)
        return {std::nullopt, tooLarge};

    // Read straight into the result: no other buffer ever holds the bytes (a script may
    // hold a password that is wiped after use).
    std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t have = 0;
    // The spare byte lets end of file show without growing: 5 bytes go into a buffer of 6, and the
    // next read returns 0.
    for (;;) {
        if (have == bytes.size()) {
            // The file grew while it was read.
            if (bytes.size() > limit)
                return {std::nullopt, tooLarge};
            // Capped at limit + 1, enough to detect one byte too many. With limit 10, a buffer of
            // 4 grows to 8, then 11.
            bytes.resize(std::min(limit + 1, 2 * bytes.size()));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {std::nullopt, name + ": cannot read: " + std::strerror(errno)};
        }
        have += static_cast<std::size_t>(n);
    }
    if (have > limit)
        return {std::nullopt, tooLarge};
    // Cuts off the unused tail; a file that shrank while being read simply gives fewer bytes.
    bytes.resize(have);
    return {std::move(bytes), {}, false, st.st_uid, st.st_mode};
}

}  // namespace korvan
